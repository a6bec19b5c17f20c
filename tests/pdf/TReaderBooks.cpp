/*
 * Describes books as JSON and turns each description into a PDF by running the generator script as
 * a child process. HotAreaBook assembles pages and link records and hands them on to MakeIn, which
 * writes the JSON file, runs the script and returns the path of the PDF. Failure is reported as an
 * empty path.
 */
#include "tests/pdf/TReaderBooks.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

namespace {
// Point(100, 200) gives [1, 100, 200, 100, 200, 100, 200]: the same position three times after the
// leading 1.
QJsonArray Point(int x, int y)
{
    return QJsonArray{1, x, y, x, y, x, y};
}
} // namespace

QJsonArray TReaderBooks::Square(int left, int top, int right, int bottom)
{
    // The outer array is the list of paths and holds a single one, whose four corners run from top
    // left to top right, bottom right and bottom left without repeating the first.
    return QJsonArray{QJsonArray{Point(left, top), Point(right, top), Point(right, bottom), Point(left, bottom)}};
}

QString TReaderBooks::HotAreaBook(const QString& name)
{
    QJsonArray pages;
    for (int i = 0; i < 10; ++i)
        pages.append(QJsonObject{{QStringLiteral("width"), 612},
                                 {QStringLiteral("height"), 792},
                                 {QStringLiteral("text"), QStringLiteral("Page %1 target").arg(i + 1)}});
    auto area = [](int suffix, const QJsonArray& paths) {
        return QJsonObject{{QStringLiteral("suffix"), suffix},
                           {QStringLiteral("pageNo"), 1},
                           {QStringLiteral("fillRule"), 0},
                           {QStringLiteral("paths"), paths}};
    };
    // The right-hand square is listed first, so record order differs from both suffix order and
    // left-to-right order.
    const QJsonArray records{area(8, Square(300, 100, 400, 200)), area(7, Square(100, 100, 200, 200))};
    return Make(name, QJsonObject{{QStringLiteral("pages"), pages},
                                  {QStringLiteral("hotAreas"),
                                   QJsonObject{{QStringLiteral("version"), 3}, {QStringLiteral("records"), records}}}});
}

QString TReaderBooks::MakeIn(const QTemporaryDir& dir, const QString& name, const QJsonObject& description)
{
    const QString spec = dir.filePath(name + QStringLiteral(".json"));
    QFile f(spec);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QJsonDocument(description).toJson());
    // Closed before the script starts, so the whole description is on disk when it is read.
    f.close();
    const QString out = dir.filePath(name + QStringLiteral(".pdf"));
    const QString script = qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/make_pdf.py");
    QProcess p;
    p.start(qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("python3")),
            {script, out, QStringLiteral("--description"), spec});
    // The wait also gives false when the process could not start or is still running after 60
    // seconds; the exit code is looked at only once it has finished.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return {};
    }
    return out;
}
