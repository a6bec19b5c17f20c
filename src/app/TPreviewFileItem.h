#pragma once

#include <QList>
#include <QString>

// One entry of an image viewer's preview list, as the preview service lists it. A plain value;
// lists of it are copied by value. The image viewer takes this record over with its module.
struct TPreviewFileItem {
    QString fileID;
    QString filePath;
    QString fileName;
    QString key;
    bool flag = false; // the image viewer's own mark; false as the service delivers it
};
