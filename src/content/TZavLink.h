#pragma once

#include <QString>
#include <QStringList>

// A code of a ".zozu" description and the resource UUIDs that it plays.
struct TZavLink {
    QString code;
    QStringList resourceRefs;
};
