// Renders what a start that cannot reach the shop shows, to PNG files for review:
//   render_start_notices --out DIR
// notice_no_server.png (the shipped default.config), notice_root.png and message_root.png (a start
// as root without the web engine's sandbox switch). Every folder it writes is a temporary one.
#include "app/TCommonApp.h"
#include "app/TWebEngineGate.h"
#include "tests/support/TScratchFolders.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "ui/TCenterWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TNoticePage.h"
#include "widgets/TMessageDialog.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {
bool SavePage(const QString& text, const QString& path)
{
    TNoticePage page;
    page.SetText(text);
    page.resize(1000, 640);
    page.show();
    return TRenderSetUp::Save(&page, path);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    UseScratchFolders(root);
    // The program folder holds the shipped default.config, from which server.ini is made.
    QTemporaryDir program;
    if (!QFile::copy(QStringLiteral(TAVELO_SOURCE_PATH "/resources/default.config"),
                     program.filePath(QStringLiteral("default.config"))))
        return 1;
    qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(program.path()));
    QApplication app(argc, argv);
    const QString out = TRenderSetUp::OutDir(app, "render_start_notices");
    if (out.isEmpty())
        return 2;
    Q_INIT_RESOURCE(tavelo_ui);
    TRenderSetUp::LoadStyleSheets(app);

    TCommonApp* store = TCommonApp::Instance();
    bool ok = SavePage(TCenterWidget::ShopNotice(QUrl(store->GetHomePage())),
                       out + QStringLiteral("/notice_no_server.png"));
    const QString refusal = TWebEngineGate::Refusal(true, QString(), QString(), {});
    store->SetWebEngineRefusal(refusal);
    ok = SavePage(TCenterWidget::ShopNotice(QUrl(QStringLiteral("https://shop.example/"))),
                  out + QStringLiteral("/notice_root.png"))
         && ok;
    TMessageDialog message(TMainWindow::WebEngineRefusalText(refusal), QStringLiteral("Warning"));
    // Its own size: the offscreen screen (800 x 600) would cap a new window at two thirds of it.
    message.resize(message.sizeHint());
    message.show();
    ok = TRenderSetUp::Save(&message, out + QStringLiteral("/message_root.png")) && ok;
    return ok ? 0 : 1;
}
