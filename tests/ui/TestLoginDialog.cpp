// The login dialog and the bind prompt, answered through their widget trees against the
// account stand-in (no pen: the account's own token).
#include "app/THttpRequestManager.h"
#include "device/TDeviceManager.h"
#include "library/TLoginManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/TDialogDriver.h"
#include "ui/TAskBindDeviceDialog.h"
#include "ui/TLoginDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
const char* const kLogin = "/own/pls/v1/tavelo/login";

// Without a text the driver gets a null QString and the object name alone picks the widget. The
// two links of the login dialog share one name, so links() passes their text as well.
void Click(TDialogDriver& d, const char* name, const char* text = nullptr)
{
    d.Click(L(name), text ? L(text) : QString());
}
} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void wrongPasswordThenAgain();
    void trimmedNameLogsIn();
    void successWithoutUserId();
    void twoClicksOneLogin();
    void rememberedUserFillsBothFields();
    void fieldsAndEyeButtons();
    void links();
    void bindPrompt_data();
    void bindPrompt();

private:
    // Reads the rig's record afresh on each call, so it can serve as a condition inside WaitFor().
    // The tests compare it with absolute counts such as 0, 1 and 2, which relies on init()
    // resetting the rig before each test.
    int Logins() const { return m_rig.Requests(L(kLogin)).size(); }
    TAccountRig m_rig;
};

void TestLoginDialog::initTestCase()
{
    // Qt can carry this enum through a queued connection only once its type is registered, so this
    // comes before the rig starts.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    QVERIFY(m_rig.Start());
}

void TestLoginDialog::init()
{
    QVERIFY(m_rig.Reset());
    // refusedBeforeSending() leaves alice logged in. Without this shutdown that state would reach
    // the following tests, where a login as alice would be refused instead of sent.
    TLoginManager::Shutdown();
}

// Runs while the application object still exists, because QTEST_MAIN calls this slot before its
// main() returns. The request manager is shut down last, after the managers for binding, tokens
// and logins.
void TestLoginDialog::cleanupTestCase()
{
    TUserDeviceBindManager::Shutdown();
    TTokenManager::Shutdown();
    TLoginManager::Shutdown();
    TDeviceManager::Shutdown();
    THttpRequestManager::Shutdown();
}

void TestLoginDialog::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // Two blanks count as no name, although the field is not empty.
    QTest::newRow("blank name") << L("  ") << L("x") << L("Please enter your account");
    // alice is already logged in here too, so this row also fixes the order of the checks: the
    // missing password is reported before the existing login.
    QTest::newRow("no password") << L("alice") << QString() << L("Please enter your password");
    // "Alice " differs from the logged-in "alice" by a capital and a trailing blank, and must
    // still be taken for the same user.
    QTest::newRow("already logged in") << L("Alice ") << L("alice-pw") << L("Already login");
}

void TestLoginDialog::refusedBeforeSending()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, message);
    TUserInfo alice = TAccountRig::User("alice", "alice-pw");
    // Both the user and the status are set for every row, though only the last row expects the
    // message about them. The first two rows show that empty fields are reported first.
    TLoginManager::Instance()->SetCurrentUser(alice);
    TLoginManager::Instance()->SetLoginStatus(LoginAccount);
    TDialogDriver driver;
    QString shown;
    // The steps have to be registered before the dialog opens, because ShowResult() returns only
    // when the dialog has closed. They run against the open dialog in the meantime, and whatever
    // the test wants to compare is copied into locals captured by reference.
    driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) {
        d.Type(L("CommonLineEdit"), account);
        d.Type(L("PasswordEdit"), password);
        Click(d, "CommonBlueButton");
        QTest::qWait(100);
        shown = d.Text(L("CommonSmallRedLabel"));
        d.Close();
    });
    TLoginDialog dialog(QString(), nullptr);
    QCOMPARE(dialog.ShowResult(), int(TDialog::ResultClosed));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(shown, message);
    QCOMPARE(Logins(), 0);
}

void TestLoginDialog::wrongPasswordThenAgain()
{
    TDialogDriver driver;
    QStringList shown;
    driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) {
        d.Type(L("CommonLineEdit"), L("alice"));
        d.Type(L("PasswordEdit"), L("wrong"));
        Click(d, "CommonBlueButton");
        // Read directly after the click, with no wait, because "Logging" stands there only until
        // the answer arrives.
        shown << d.Text(L("CommonSmallRedLabel"));
        // Waits for any text other than "Logging" rather than for the expected one, so a wrong
        // message shows up in the comparison below with its actual wording.
        d.WaitFor([&] { return d.Text(L("CommonSmallRedLabel")) != L("Logging"); }, L("the answer"));
        shown << d.Text(L("CommonSmallRedLabel"));
        // Busy has ended: the next click sends again.
        Click(d, "CommonBlueButton");
        // The count must be awaited before the label. If the click were ignored, the label would
        // still read "Incorrect password", which already differs from "Logging", and the next wait
        // would pass at once.
        d.WaitFor([&] { return Logins() == 2; }, L("a second login"));
        // Lets the second login finish before the dialog closes, so that no request is still under
        // way when the status is checked.
        d.WaitFor([&] { return d.Text(L("CommonSmallRedLabel")) != L("Logging"); }, L("the second answer"));
        d.Close();
    });
    TLoginDialog dialog(QString(), nullptr);
    QCOMPARE(dialog.ShowResult(), int(TDialog::ResultClosed));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(shown, (QStringList{L("Logging"), L("Incorrect password")}));
    QCOMPARE(TLoginManager::Instance()->GetLoginStatus(), LoginNone);
}

void TestLoginDialog::trimmedNameLogsIn()
{
    TDialogDriver driver;
    driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) {
        d.Type(L("CommonLineEdit"), L(" alice"));
        d.Type(L("PasswordEdit"), L("alice-pw"));
        // Return takes the place of a click on the button, so this test also covers sending from
        // the keyboard.
        d.Key(Qt::Key_Return);
        // Nothing here closes the dialog: a successful login must do so itself, with
        // ResultAccepted.
        d.WaitClosed();
    });
    TLoginDialog dialog(QString(), nullptr);
    QCOMPARE(dialog.ShowResult(), int(TDialog::ResultAccepted));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(TLoginManager::Instance()->GetLoginStatus(), LoginAccount);
    // The field held " alice" with a leading blank. The name has to be trimmed in the request
    // body, not just in the user kept afterwards.
    QCOMPARE(TAccountRig::Body(m_rig.Last(L(kLogin))).value(L("username")).toString(), L("alice"));
    const TUserInfo user = TLoginManager::Instance()->GetCurrentUser();
    QCOMPARE(user.userName, L("alice"));
    QCOMPARE(user.userId, L("u-alice"));
    QVERIFY(TLoginManager::Instance()->TakeManualLogin());
}

void TestLoginDialog::successWithoutUserId()
{
    // The answer reports success and carries a token, but its userId is empty. The dialog must
    // treat that as a failure: it shows "Server exception", stays open until the test closes it,
    // and leaves the status at LoginNone.
    QVERIFY(m_rig.Fake().AddRule(
        R"({"path": "/own/pls/v1/tavelo/login", "body": {"resultCode": "00000000", "resultMsg": "success",
            "data": {"token": "t-x", "loginStatus": "1", "userId": ""}}})"));
    TDialogDriver driver;
    QString shown;
    driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) {
        d.Type(L("CommonLineEdit"), L("alice"));
        d.Type(L("PasswordEdit"), L("alice-pw"));
        Click(d, "CommonBlueButton");
        d.WaitFor([&] { return d.Text(L("CommonSmallRedLabel")) != L("Logging"); }, L("the answer"));
        shown = d.Text(L("CommonSmallRedLabel"));
        d.Close();
    });
    TLoginDialog dialog(QString(), nullptr);
    QCOMPARE(dialog.ShowResult(), int(TDialog::ResultClosed));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(shown, L("Server exception"));
    QCOMPARE(TLoginManager::Instance()->GetLoginStatus(), LoginNone);
}

void TestLoginDialog::twoClicksOneLogin()
{
    // The rule only delays the answer by 400 ms, so the login still succeeds. The delay keeps the
    // first login unanswered while the second click and the Enter key arrive.
    QVERIFY(m_rig.Fake().AddRule(R"({"path": "/own/pls/v1/tavelo/login", "delayMs": 400})"));
    TDialogDriver driver;
    driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) {
        d.Type(L("CommonLineEdit"), L("alice"));
        d.Type(L("PasswordEdit"), L("alice-pw"));
        Click(d, "CommonBlueButton");
        Click(d, "CommonBlueButton");
        // Qt reports the Enter key of the number pad as Key_Enter, apart from Key_Return, so it is
        // a third way to send twice.
        d.Key(Qt::Key_Enter, Qt::KeypadModifier);
        d.WaitClosed();
    });
    TLoginDialog dialog(QString(), nullptr);
    QCOMPARE(dialog.ShowResult(), int(TDialog::ResultAccepted));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    // Leaves time for a surplus request to turn up before the count is taken.
    QTest::qWait(300);
    QCOMPARE(Logins(), 1);
    QCOMPARE(TTokenManager::Instance()->PendingCount(), 0);
}

void TestLoginDialog::rememberedUserFillsBothFields()
{
    TUserInfo alice = TAccountRig::User("alice", "alice-pw");
    alice.userId = L("u-alice");
    alice.rememberPassword = true;
    TLoginManager::Instance()->SetCurrentUser(alice);
    // Drops the manager that still holds alice in memory. The dialog then works with a new one, so
    // its fields can be filled only from what was stored.
    TLoginManager::Shutdown();
    TDialogDriver driver;
    QStringList fields;
    bool focusInPassword = false;
    driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) {
        fields << d.Text(L("CommonLineEdit")) << d.Text(L("PasswordEdit"));
        // The field has the focus once the dialog's window is active, later on a busy machine.
        focusInPassword = QTest::qWaitFor([&] { return d.Child(L("PasswordEdit"))->hasFocus(); }, 10000);
        // Nothing was typed, so the login succeeds only if the filled-in name and password are the
        // real ones.
        Click(d, "CommonBlueButton");
        d.WaitClosed();
    });
    TLoginDialog dialog(QString(), nullptr);
    QCOMPARE(dialog.ShowResult(), int(TDialog::ResultAccepted));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(fields, (QStringList{L("alice"), L("alice-pw")}));
    QVERIFY(focusInPassword);
    QCOMPARE(TLoginManager::Instance()->GetLoginStatus(), LoginAccount);
}

void TestLoginDialog::fieldsAndEyeButtons()
{
    // Uses show() instead of ShowResult(), which returns at once, so the test can handle the
    // widgets directly and needs no driver.
    TLoginDialog dialog(L("from the bar"), nullptr);
    QCOMPARE(dialog.objectName(), L("LoginDialog"));
    QCOMPARE(dialog.size(), QSize(370, 314));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* message = dialog.findChild<QLabel*>(L("CommonSmallRedLabel"));
    QCOMPARE(message->text(), L("from the bar"));
    // Plain text keeps markup in a message from being interpreted; it is shown as written.
    QCOMPARE(message->textFormat(), Qt::PlainText);
    auto* password = dialog.findChild<QLineEdit*>(L("PasswordEdit"));
    auto* reveal = dialog.findChild<QPushButton*>(L("PasswordIsHideBtn"));
    auto* conceal = dialog.findChild<QPushButton*>(L("PasswordIsShowBtn"));
    // Both eye buttons share one spot, 30 pixels left of the field's right edge and 54 below its
    // top. A field at x 40 that is 290 wide would put them at x 300. Since they overlap, at most
    // one may be visible at a time.
    const QPoint at(password->x() + password->width() - 30, password->y() + 54);
    QCOMPARE(reveal->pos(), at);
    QCOMPARE(conceal->pos(), at);
    // With an empty password there is nothing to reveal, so neither button shows. isVisible() can
    // only tell this because the dialog itself is on screen.
    password->clear();
    QVERIFY(!reveal->isVisible() && !conceal->isVisible());
    QTest::keyClicks(password, L("pw"));
    QVERIFY(reveal->isVisible() && !conceal->isVisible());
    reveal->click();
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QVERIFY(!reveal->isVisible() && conceal->isVisible());
    conceal->click();
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // Typing a name clears the password.
    QTest::keyClicks(dialog.findChild<QLineEdit*>(L("CommonLineEdit")), L("b"));
    QVERIFY(password->text().isEmpty());
    const QList<QCheckBox*> boxes = dialog.findChildren<QCheckBox*>(L("CommonCheckBox"));
    QCOMPARE(boxes.size(), 2);
    // The two boxes depend on each other in one direction each: ticking the second ticks the
    // first, and clearing the first clears the second. They share an object name, so the test
    // relies on their order among the dialog's children.
    boxes.at(1)->setChecked(true);
    QVERIFY(boxes.at(0)->isChecked());
    boxes.at(0)->setChecked(false);
    QVERIFY(!boxes.at(1)->isChecked());
}

void TestLoginDialog::links()
{
    for (const char* link : {"Forget password", "Sign up for free"}) {
        TDialogDriver driver;
        // The click is the only step: following a link must close the dialog by itself, or
        // ShowResult() would not return.
        driver.Expect(L("LoginDialog"), [&](TDialogDriver& d) { Click(d, "HyperlinkLabel", link); });
        TLoginDialog dialog(QString(), nullptr);
        const int result = dialog.ShowResult();
        QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
        // "Sign up for free" must end the dialog with 8 and "Forget password" with 9. The sign-up
        // button of the bind prompt returns the same 8.
        QCOMPARE(result, qstrcmp(link, "Sign up for free") == 0 ? 8 : 9);
    }
}

// An empty button text stands for closing the prompt and "<enter>" for pressing Return; other
// texts name the button to click. Return gives 8 like "Sign up", which makes that the default
// button.
void TestLoginDialog::bindPrompt_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("sign up") << L("Sign up") << 8;
    QTest::newRow("bind") << L("Bind the account") << 11;
    QTest::newRow("closed") << QString() << 12;
    QTest::newRow("enter") << L("<enter>") << 8;
}

void TestLoginDialog::bindPrompt()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    TDialogDriver driver;
    driver.Expect(L("TAskBindDeviceDialog"), [&](TDialogDriver& d) {
        if (button.isEmpty())
            d.Close();
        else if (button == L("<enter>"))
            d.Key(Qt::Key_Return);
        else
            d.Click(button == L("Sign up") ? L("CommonBlueButton") : L("CommonBlueFrameButton"), button);
    });
    TAskBindDeviceDialog dialog(nullptr);
    QCOMPARE(dialog.size(), QSize(370, 247));
    QCOMPARE(dialog.ShowResult(), result);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here for
// the test to link.
QTEST_MAIN(TestLoginDialog)
#include "TestLoginDialog.moc"
