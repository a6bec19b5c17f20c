#include "ui/PictureFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString PictureStartFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}
