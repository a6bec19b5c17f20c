#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What an installed Tavelo tree must hold, and the helpers its tests share.
namespace installcheck {

struct TResult {
    int exitCode = -1000; // -1000: did not start or did not end
    QString output;       // standard output and error together
};

// Runs a program to its end (killed by its pid after ms).
TResult Run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int ms = 120000);

// Adds the rows "path" (below the prefix) and "kind" ('x' executable, 'f' file, 'd' folder,
// 'l' link, 'p' PNG icon of the size its folder names) of every installed entry to a data table.
void AddTreeRows();
// Empty when the entry of the current row is in place below prefix, else what is wrong.
QString CheckEntry(const QString& prefix, const QString& path, char kind);

// The file a running process mapped for a library of that name ("libcoretools.so"), from
// /proc/<pid>/maps; empty when it has none.
QString MappedLibrary(qint64 pid, const QString& name);

} // namespace installcheck
