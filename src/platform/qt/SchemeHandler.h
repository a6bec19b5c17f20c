#pragma once

#include <QString>

namespace platform {
// Whether the desktop has a handler for a URL scheme: a non-empty answer of
// "xdg-mime query default x-scheme-handler/<scheme>" within 2 s; no xdg-mime counts as none.
bool HasSchemeHandler(const QString& scheme);
} // namespace platform
