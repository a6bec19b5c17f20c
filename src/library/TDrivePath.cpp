/*
 * Tells drive paths by their first two characters and turns them into cleaned local paths.
 */
#include "library/TDrivePath.h"

#include "platform/DriveLetters.h"

#include <QDir>
#include <QFile>

bool TDrivePath::IsDrivePath(const QString& path)
{
    // ASCII letters only: "e:" and "E:\Books" pass, "é:" does not.
    return path.size() >= 2 && path.at(0).isLetter() && path.at(0).unicode() < 128 && path.at(1) == QLatin1Char(':');
}

QString TDrivePath::ToLocal(const QString& path)
{
    if (!IsDrivePath(path))
        return path.isEmpty() ? path : QDir::cleanPath(path);
    const std::string local = platform::ResolveDrivePath(QFile::encodeName(path).toStdString());
    return local.empty() ? QString() : QDir::cleanPath(QFile::decodeName(local.c_str()));
}
