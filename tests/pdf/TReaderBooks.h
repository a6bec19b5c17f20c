#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// Books for the reader's widget tests, written by make_pdf.py: a book with hot-area link data and
// plain ones.
class TReaderBooks
{
public:
    // Ten 612 x 792 pages reading "Page N target"; page 1 carries two squares, (100,100)-(200,200)
    // from the top left with suffix 7 and (300,100)-(400,200) with suffix 8.
    QString HotAreaBook(const QString& name = QStringLiteral("hot"));
    QString Make(const QString& name, const QJsonObject& description) { return MakeIn(dir, name, description); }
    // Writes name.pdf in dir from the description; empty when the generator failed.
    static QString MakeIn(const QTemporaryDir& dir, const QString& name, const QJsonObject& description);
    QString Path(const QString& name) const { return dir.filePath(name); }

    static QJsonArray Square(int left, int top, int right, int bottom);

private:
    QTemporaryDir dir;
};
