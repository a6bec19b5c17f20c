#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Runs the container generators of tests/fixtures (make_zav.py, make_zozu.py) with Debian's
// python. The spec is the generator's JSON description; extra holds further arguments such as
// "--mutate" NAME. The layout, when asked for, is the generator's map of where parts landed.
class TContentFixtures
{
public:
    static bool MakeZav(const QString& out, const QJsonObject& spec,
                        const QStringList& extra = {}, QJsonObject* layout = nullptr);
    static bool MakeZozu(const QString& out, const QJsonObject& spec,
                         const QStringList& extra = {}, QJsonObject* layout = nullptr);
    // Writes bytes to a file (for "file" data specs and byte comparisons).
    static bool WriteFile(const QString& path, const QByteArray& bytes);
    static QByteArray ReadFile(const QString& path);
    // Deterministic bytes that differ with position and seed.
    static QByteArray Pattern(int size, int seed);

private:
    static bool Run(const QString& script, const QString& out, const QJsonObject& spec,
                    const QStringList& extra, QJsonObject* layout);
};
