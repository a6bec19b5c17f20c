#pragma once

#include <QString>
#include <QtGlobal>

// One media resource of a ".zozu" description.
struct TZavResource {
    QString uuid;
    QString description;
    QString type;
    QString format;
    QString path;
    qint64 size = 0;
};
