// Renders the menu bar and its dialogs to PNG files for review, in the real window with the
// account stand-in, a stand-in devicehub with one pen, the built-in style sheets and pictures:
//   render_menu_login --out DIR
// Every folder the program writes is a temporary one of its own.
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "library/THttpDownloadManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TShopMapManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TScratchFolders.h"
#include "tests/support/TWindowManagers.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "ui/TAskBindDeviceDialog.h"
#include "ui/TCenterWidget.h"
#include "ui/TLoginDialog.h"
#include "ui/TLoginMenuWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TMenuDeviceWidget.h"
#include "ui/TMenuWidget.h"
#include "ui/TNavigationWidget.h"
#include "widgets/TMessageDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {
// The pen table, the info block and the hub's events all use this one serial; with different ones
// the announced pen would not be the one bound to alice.
const std::string kSerial = "ZAV3705000042";
// Set once in main, before the first Save.
QString g_out;
// Counted by Save and turned into the exit code at the end of main.
int g_failures = 0;

// Counts a failed picture and carries on, so one failure does not cost the remaining shots.
void Save(QWidget* widget, const char* name)
{
    g_failures += TRenderSetUp::Save(widget, g_out + QLatin1Char('/') + QLatin1String(name)) ? 0 : 1;
}

QString Portrait()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(0xf5, 0xa6, 0x23));
    QPainter painter(&image);
    painter.setBrush(QColor(0x8b, 0x4a, 0x12));
    painter.drawEllipse(20, 12, 24, 24);
    // The shoulders reach from y = 40 to 80 in an image 64 high, so the lower part is cut off at
    // the edge.
    painter.drawEllipse(8, 40, 48, 40);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

// Returns as soon as the condition holds, after 10 s at the latest. main ignores the result: after
// a timeout the shots are still taken, showing whatever state was reached.
bool Wait(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// The dialogs shown without their modal loop, so they can be grabbed.
void RenderDialogs(TMainWindow& window)
{
    {
        // Must come before SetCurrentUser below, while the fresh scratch folders hold no user to
        // fill in.
        TLoginDialog empty(QString(), &window);
        empty.show();
        Save(&empty, "login_dialog.png");
    }
    {
        TUserInfo alice;
        alice.userName = QStringLiteral("alice");
        alice.password = QStringLiteral("alice-pw");
        alice.userId = QStringLiteral("u-alice");
        alice.rememberPassword = true;
        TLoginManager::Instance()->SetCurrentUser(alice);
        TLoginDialog remembered(QStringLiteral("Incorrect password"), &window);
        remembered.show();
        Save(&remembered, "login_dialog_remembered.png");
    }
    {
        // The pen check's question, shown over the menu bar as the program shows it.
        QWidget* bar = window.findChild<QWidget*>(QStringLiteral("MenuWidget"));
        TMessageDialog question(QObject::tr("Bind this device to your account?"), QObject::tr("Bind device"),
                                bar ? bar : &window,
                                TMessageDialog::ButtonClose | TMessageDialog::ButtonYes | TMessageDialog::ButtonNo);
        question.show();
        Save(&question, "bind_question.png");
    }
    {
        TAskBindDeviceDialog prompt(&window);
        prompt.show();
        Save(&prompt, "bind_prompt.png");
    }
    // Dialogs destroyed while shown leave their mask behind.
    window.OnHideMask();
}
} // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The first local of main, so the folder is removed last, after the application and everything
    // that may still write to it.
    QTemporaryDir root;
    // Done before the application or any manager exists, so none of them starts out with the
    // user's own folders.
    UseScratchFolders(root);
    qputenv("TAVELO_TEST_ACCOUNT_TIMEOUT_MS", "3000");
    QApplication app(argc, argv);
    g_out = TRenderSetUp::OutDir(app, "render_menu_login");
    // 2 stands for a missing output folder, 1 for a failed start or failed pictures.
    if (g_out.isEmpty())
        return 2;
    // Resources linked in from a static library are not registered by themselves; this has to
    // happen before the style sheets and the window look for them.
    Q_INIT_RESOURCE(tavelo_ui);
    TRenderSetUp::SetUp(app);

    TFakeServices fake;
    const QString systemId = QStringLiteral("0123456789abcdef0123456789abcdef");
    if (!fake.Start({false, systemId, QString()})) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    THttpTestConfig::UseFakeServices(fake, systemId);
    TFakePenTable pens;
    // The hub answers through the pen table's handler, so pens is declared first and outlives it.
    std::unique_ptr<TFakeDeviceHub> hub = TFakeDeviceHub::StartServing(pens.Handler());
    TFakePenTable::TPen pen;
    pen.serial = kSerial;
    // The id is worked out from the pen's own info block by the program's parser, so the key under
    // "pens" below equals the id the program derives from that block.
    const QString penId = TDeviceInfo::FromInfoBlock(TFakePenTable::InfoBlock(pen).data()).GetDeviceId();
    // The file name has to match the end of the portrait address in alice's account.
    fake.AddFile({{QStringLiteral("name"), QStringLiteral("alice.png")}, {QStringLiteral("bodyBase64"), Portrait()}});
    const QJsonObject alice{
        {QStringLiteral("password"), QStringLiteral("alice-pw")},
        {QStringLiteral("userId"), QStringLiteral("u-alice")},
        {QStringLiteral("portrait"), QString(fake.BaseUrl(QStringLiteral("files")) + QStringLiteral("/alice.png"))},
        {QStringLiteral("cart"), 7}};
    // The pen already belongs to alice's user id before she logs in.
    fake.SetAccounts({{QStringLiteral("users"), QJsonObject{{QStringLiteral("alice"), alice}}},
                      {QStringLiteral("pens"), QJsonObject{{penId, QStringLiteral("u-alice")}}}});
    TCommonApp::Instance()->SetAutoShowLogin(0);
    {
        // The inner block destroys the window before ShutdownWindowManagers runs.
        TMainWindow window;
        window.setGeometry(40, 40, 1220, 732);
        window.show();
        TMenuWidget* bar = window.MenuWidget();
        Save(bar, "menu_logged_out.png");
        // No pen is attached yet, so the label's states are set by hand; Disconnected is put back
        // before the dialogs and the real login.
        bar->DeviceLabel()->SetStatus(DeviceBinding);
        Save(bar, "menu_connecting.png");
        bar->DeviceLabel()->SetStatus(DeviceBindFailed);
        Save(bar, "menu_invalid_device.png");
        bar->DeviceLabel()->SetStatus(DeviceDisconnected);
        RenderDialogs(window);

        // alice logs in (remembered with auto login), her pen arrives and becomes ready.
        TUserInfo user;
        // Returns the user stored by RenderDialogs, which therefore has to run first.
        TLoginManager::Instance()->GetLastLoginUserInfo(&user);
        user.autoLogin = true;
        TLoginManager::Instance()->SetCurrentUser(user);
        bar->StartLogin();
        // The login ends in the event loop, and the pen is added only once the account is there.
        Wait([] { return TLoginManager::Instance()->GetLoginStatus() == LoginAccount; });
        pens.Add({kSerial, 'E'});
        // Announces the pen again after each 500 ms without DeviceReady, so an event that came too
        // early is made good; within the 10 s that is up to about 20 announcements.
        Wait([&] {
            hub->Publish(TFakeDeviceHub::DeviceEvent(0, 'E', kSerial, kSerial));
            return QTest::qWaitFor([] { return TDeviceManager::Instance()->GetDeviceStatus() == DeviceReady; }, 500);
        });
        // Gives the event loop 1.5 s more, since what follows the ready state has no condition to
        // wait for here.
        QTest::qWait(1500);
        Save(bar, "menu_alice_ready.png");
        window.NavigationWidget()->SetCount(ENavDownload, 3);
        window.NavigationWidget()->SetChecked(ENavStore);
        Save(window.NavigationWidget(), "navigation.png");
        // A popup is placed in screen coordinates: with the window at (40, 40), the point (900,
        // 60) becomes (940, 100).
        bar->AccountPopup()->move(window.mapToGlobal(QPoint(900, 60)));
        bar->AccountPopup()->show();
        Save(bar->AccountPopup(), "account_popup.png");
        bar->AccountPopup()->hide();
        TMessageInfo message;
        // The text and the address hold quotes and an ampersand, which have a meaning of their own
        // in markup, so the picture shows how the strip treats them.
        message.text = QStringLiteral("Your goods \"Bees & Flowers\" are ready");
        message.detailUrl = QUrl(QStringLiteral("https://shop.example/goods-details?id=3&from=\"strip\""));
        window.OnMessage(message);
        Save(&window, "message_strip.png");
        window.OnUrlReceived(QUrl(QStringLiteral("tavelo://license")));
        Save(&window, "licence_page.png");
        window.OnUrlReceived(QUrl(QStringLiteral("tavelo://setting")));
        Save(&window, "main_window.png");
        // The first argument is 1 where the arrival had 0: the pen leaves, and the window stays
        // until the program has noticed.
        hub->Publish(TFakeDeviceHub::DeviceEvent(1, 'E', kSerial, kSerial));
        Wait([] { return TDeviceManager::Instance()->GetDeviceStatus() == DeviceDisconnected; });
    }
    // The managers end while the hub is still serving; only then is the hub taken away.
    ShutdownWindowManagers();
    hub.reset();
    return g_failures == 0 ? 0 : 1;
}
