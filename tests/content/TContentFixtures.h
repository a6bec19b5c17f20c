#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs the fixture generators of tests/fixtures (make_zav.py, make_zozu.py, make_pdf.py) with Debian's
// python. The description is the generator's JSON input; extra holds further arguments such as
// "--mutate" NAME. The layout, when asked for, is the generator's map of where parts landed.
class TContentFixtures
{
public:
    static bool MakeZav(const QString& out, const QJsonObject& description, const QStringList& extra = {},
                        QJsonObject* layout = nullptr);
    static bool MakeZozu(const QString& out, const QJsonObject& description, const QStringList& extra = {},
                         QJsonObject* layout = nullptr);
    // A PDF book (make_pdf.py); the layout is its map of word boxes.
    static bool MakePdf(const QString& out, const QJsonObject& description, const QStringList& extra = {},
                        QJsonObject* layout = nullptr);
    // The same, written as name inside dir; the file's path, or an empty one when the
    // generator failed.
    static QString ZavIn(const QTemporaryDir& dir, const QString& name, const QJsonObject& description,
                         const QStringList& extra = {}, QJsonObject* layout = nullptr);
    static QString ZozuIn(const QTemporaryDir& dir, const QString& name, const QJsonObject& description);
    // Writes bytes to a file (for "file" data descriptions and byte comparisons).
    static bool WriteFile(const QString& path, const QByteArray& bytes);
    static QByteArray ReadFile(const QString& path);
    // Deterministic bytes that differ with position and seed.
    static QByteArray Pattern(int size, int seed);

private:
    static bool Run(const QString& script, const QString& out, const QJsonObject& description, const QStringList& extra,
                    QJsonObject* layout);
};
