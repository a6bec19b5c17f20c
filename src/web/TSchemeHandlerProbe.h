#pragma once

#include <QString>

// Whether the desktop has a handler for a URL scheme: a non-empty answer of
// "xdg-mime query default x-scheme-handler/<scheme>" within 2 s; no xdg-mime counts as none.
class TSchemeHandlerProbe
{
public:
    static bool HasSchemeHandler(const QString& scheme);
};
