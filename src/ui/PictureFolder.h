#pragma once

#include <QString>

// Where a picture chooser opens: the desktop folder when there is one, else home.
QString PictureStartFolder();
