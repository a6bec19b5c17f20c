#pragma once

#include <QSize>

namespace platform {
// Size of the primary screen in device-independent pixels; empty without a screen.
QSize PrimaryScreenSize();
}
