// Renders the player page's viewers to PNG files: render_player_viewers --out DIR
// The version strip; the image viewer fitted, at 100 %, loading and failed; a Flash movie playing
// (under Xvfb, with Ruffle unpacked) and without a player; the office-document window converting,
// failed and showing its document.
#include "content/TZavCodeSearcher.h"
#include "library/TZavGoodsInfoManager.h"
#include "platform/qt/FlashControl.h"
#include "player/TFileVersionWidget.h"
#include "player/TFlashPlayer.h"
#include "player/TOfficeDocumentWindow.h"
#include "player/TZavFlashPlayerWidget.h"
#include "tests/player/TRenderRun.h"
#include "tools/imageviewer/ImageViewerShots.h"
#include "tools/rendersupport/TRenderSetUp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

// Keeps the event loop running for the whole time given, for changes that offer no condition to
// wait for.
void Settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(QWidget* widget, const QString& out, const char* name)
{
    return TRenderSetUp::Save(widget, QDir(out).filePath(QLatin1String(name)));
}

// The title also makes the file path: "Garden Atlas" becomes /books/Garden Atlas.zav. Two versions
// with the same title would share one path.
TZavFileInfo Version(const char* title, int type, bool preferred, int storage)
{
    TZavFileInfo info;
    info.storage = storage;
    info.localPart.filePath = QStringLiteral("/books/%1.zav").arg(QLatin1String(title));
    info.localPart.fileType = type;
    info.localPart.bookName = QLatin1String(title);
    info.localPart.publicationName = QLatin1String(title);
    info.localPart.publisher = QStringLiteral("Riverside Press");
    info.localPart.contentVersion = QStringLiteral("2");
    info.localPart.contentVersionName = QStringLiteral("Second edition");
    info.localPart.preferred = preferred;
    return info;
}

// The local versions are set first, and the shop's part is then played in by emitting the signals
// of the searcher and the goods manager, so no server is needed.
bool RenderStrip(const QString& out)
{
    TFileVersionWidget strip;
    strip.resize(1030, 140);
    strip.show();
    strip.SetInfo({Version("Garden Atlas", 1, true, 6), Version("Garden Atlas Junior", 2, false, 6)},
                  TZavCode(0, 1234567890, 12));
    // The shop's answer, as the search and the goods records would bring it.
    if (auto* searcher = strip.findChild<TZavCodeSearcher*>())
        emit searcher->SearchFinished(true, {QStringLiteral("41")});
    TZavGoodsInfo shop;
    // The same id the search has just reported; it is what ties this record to the search result.
    shop.goodsId = QStringLiteral("41");
    shop.name = QStringLiteral("Garden Atlas, audio edition");
    shop.zavType = 1;
    // 3 is above the local content version "2", so the shop has the later edition.
    shop.versionCode = 3;
    shop.versionInfo = QStringLiteral("Third edition");
    emit TZavGoodsInfoManager::Instance()->SigGoodsInfoListUpdated({shop});
    // Lets queued updates and the new layout go through before the picture is taken.
    Settle(100);
    return Save(&strip, out, "version_strip.png");
}

// Blocks until the script has ended. Gives an empty path when Python cannot be started, crashes or
// returns anything but 0.
QString RedMovie(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("red.swf"));
    const QString script = QStringLiteral(TAVELO_SOURCE_DIR "/tests/fixtures/make_swf.py");
    return QProcess::execute(QStringLiteral("python3"),
                             {script, path, QStringLiteral("--colour"), QStringLiteral("d03030"),
                              QStringLiteral("--height"), QStringLiteral("200")})
                   == 0
               ? path
               : QString();
}

// The playing movie is optional: without an X11 screen or the unpacked Ruffle it is left out and
// does not count as a failure. The picture without a player is made on every machine.
bool RenderFlash(const QString& out, const QString& work)
{
    bool ok = true;
    const bool onScreen = QGuiApplication::platformName() == QLatin1String("xcb");
    if (onScreen && QFile::exists(QStringLiteral(TAVELO_PROGRAM_DIR "/resources/flash/ruffle/ruffle.js"))) {
        // Lives only in this block, so the playing movie is gone before the second stack of the
        // same name is built.
        QStackedWidget stack;
        auto* flash = new TZavFlashPlayerWidget(&stack);
        stack.addWidget(flash);
        stack.resize(640, 480);
        stack.show();
        flash->Play(RedMovie(work), 0);
        // The movie's first frame comes when the engine gets to it, later on a busy machine.
        QElapsedTimer waited;
        waited.start();
        // Settles for 200 ms before the first look, then repeats while the grabbed picture is a
        // single colour, for about 60 s at most. After that the picture is saved as it is.
        do
            Settle(200);
        while (TRenderRun::IsUniform(stack.grab().toImage()) && waited.elapsed() < 60000);
        ok = Save(&stack, out, "flash_playing.png") && ok;
        // Ends playback before the stack deletes the widget at the end of the block.
        flash->Stop();
    }
    QStackedWidget stack;
    // The factory hands back an empty pointer, so the widget finds no player even where Ruffle is
    // unpacked.
    auto* none = new TZavFlashPlayerWidget(&stack, [](QWidget*) { return std::unique_ptr<platform::IFlashControl>(); });
    stack.addWidget(none);
    stack.resize(640, 480);
    stack.show();
    none->Play(QStringLiteral("/books/movie.swf"), 0);
    return Save(&stack, out, "flash_no_player.png") && ok;
}

// Has the signature ShowPdf expects of a page maker. It ignores the path and draws a fixed text,
// and the label belongs to the given parent.
QWidget* SamplePage(const QString&, QWidget* parent)
{
    auto* page = new QLabel(parent);
    page->setAlignment(Qt::AlignCenter);
    page->setStyleSheet(QStringLiteral("background: #5a5a5a; color: #222; font-size: 22px;"));
    page->setText(QStringLiteral("<div style='background:white; padding:80px 60px'>Tavelo fixture text</div>"));
    return page;
}

// One window goes through its three states in turn. Converting is the state it has right after
// construction, so that shot has to come first.
bool RenderOffice(const QString& out)
{
    TOfficeDocumentWindow window(QStringLiteral("document.docx"));
    window.resize(900, 700);
    window.show();
    bool ok = Save(&window, out, "office_converting.png");
    window.ShowMessage(TOfficeDocumentWindow::FailureText());
    ok = Save(&window, out, "office_failed.png") && ok;
    // document.pdf need not exist, because SamplePage never opens it.
    window.ShowPdf(QStringLiteral("document.pdf"), &SamplePage);
    return Save(&window, out, "office_shown.png") && ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Falls back to offscreen only without a DISPLAY. Under Xvfb the X11 platform stays in use,
    // which RenderFlash requires for the playing movie.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The build's program folder holds the unpacked Ruffle.
    if (qEnvironmentVariableIsEmpty("TAVELO_TEST_PROGRAM_DIR"))
        qputenv("TAVELO_TEST_PROGRAM_DIR", TAVELO_PROGRAM_DIR);
    // Stays ahead of the application object, as Qt's web engine takes custom schemes only before
    // it starts.
    platform::RegisterFlashScheme();
    QApplication app(argc, argv);
    TRenderSetUp::SetUp(app);
    const QStringList args = app.arguments();
    const int outAt = args.indexOf(QStringLiteral("--out"));
    const QString out = outAt >= 0 && outAt + 1 < args.size() ? args.at(outAt + 1) : QStringLiteral(".");
    QDir().mkpath(out);
    // Holds the Flash movie, apart from the finished pictures, and is removed on return.
    QTemporaryDir work;
    bool ok = RenderStrip(out);
    // The call stands before ok in each of these lines, so every group is rendered even after an
    // earlier one failed.
    ok = RenderImageViewerShots(out) && ok;
    ok = RenderFlash(out, work.path()) && ok;
    ok = RenderOffice(out) && ok;
    return ok ? 0 : 1;
}
