/*
 * Gives render programs the look of the real program and turns their widgets into PNG files. SetUp
 * needs the QApplication and ends with fonts and language, calling LoadStyleSheets on the way; a
 * program can also call LoadStyleSheets alone. A missing translation or skin does not stop the
 * set-up. Save passes the pixels it wrote to TLookCheck when asked, and its result tells the
 * caller whether the shot counts as good.
 */
#include "tools/rendersupport/TRenderSetUp.h"

#include "app/TAppFont.h"
#include "app/TCommonApp.h"
#include "tools/rendersupport/TLookCheck.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QResource>
#include <QTranslator>
#include <QWidget>

#include <cstdio>

namespace TRenderSetUp {
void SetUp(QApplication& app)
{
    const QDir program(QStringLiteral(TAVELO_RENDER_PROGRAM_DIR));
    // The viewers find their style packs in the program folder, as in the program.
    if (qEnvironmentVariableIsEmpty("TAVELO_TEST_PROGRAM_DIR"))
        qputenv("TAVELO_TEST_PROGRAM_DIR", program.path().toUtf8());
    // The application owns the translator, as installing it does not pass ownership.
    auto* translator = new QTranslator(&app);
    const bool translated = translator->load(QStringLiteral("Tavelo_Win_en.qm"),
                                             program.filePath(QStringLiteral("translations")));
    if (translated)
        QCoreApplication::installTranslator(translator);
    const QString skin = program.filePath(QStringLiteral("resources/default.rcc"));
    if (!QResource::registerResource(skin))
        std::fprintf(stderr, "cannot register %s\n", qPrintable(skin));
    LoadStyleSheets(app);
    TAppFont::InstallSubstitutions();
    QFont font = QApplication::font();
    font.setFamily(TAppFont::Family());
    // The sizes the program takes with and without its translation.
    const int pixelSize = translated ? 14 : 13;
    font.setPixelSize(pixelSize);
    QApplication::setFont(font);
    // Must be the same size as the application font set above.
    TCommonApp::Instance()->SetFontPixelSize(pixelSize);
    TCommonApp::Instance()->InitLanguages(QStringLiteral("en"));
}

void LoadStyleSheets(QApplication& app)
{
    QString sheet;
    const QDir qss(QStringLiteral(":/qss/"));
    // Order matters: between rules of equal weight the later one wins. The sheets are joined
    // because setStyleSheet replaces the previous sheet; the line break keeps the end of one file
    // apart from the start of the next.
    for (const QString& name : qss.entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        QFile file(qss.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            sheet += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
    }
    app.setStyleSheet(sheet);
}

QString OutDir(const QApplication& app, const char* program)
{
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--out"));
    // A trailing "--out" counts as not given: with two arguments, at is 1 and 2 >= 2 holds.
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: %s --out DIR\n", program);
        return QString();
    }
    QDir().mkpath(args.at(at + 1));
    return args.at(at + 1);
}

bool Save(QWidget* widget, const QString& path)
{
    QApplication::processEvents();
    const QPixmap grab = widget->grab();
    const bool saved = grab.save(path, "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "cannot write", qPrintable(path));
    // An empty value counts as not set.
    if (qEnvironmentVariableIsEmpty("TAVELO_LOOK_CHECK"))
        return saved;
    const QStringList problems = TLookCheck::Problems(widget, grab.toImage());
    for (const QString& problem : problems)
        std::fprintf(stderr, "look: %s: %s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(problem));
    // The PNG stays on disk even when problems make the result false.
    return saved && problems.isEmpty();
}
} // namespace TRenderSetUp
