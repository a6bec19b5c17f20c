#pragma once

#include <QString>

// The image viewer fitted, at 100 %, loading and failed, as PNG files in out; false when one
// could not be made. Needs the application object.
bool RenderImageViewerShots(const QString& out);
