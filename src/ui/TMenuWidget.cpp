/*
 * Runs the menu bar and, behind it, the login and pen states of the program. A login starts as a
 * token request marked with one of four requester objects; the answer is matched to its marker,
 * which decides the login status, and the status change then updates the bar, the user's folder
 * and the portrait. The first status without a pen opens the start page and starts the device
 * manager. Device status changes drive the pen check and, once a pen is ready, the steps that
 * follow. Work that opens dialogs is put off to a later turn of the event loop, so its conditions
 * are tested again when it runs.
 */
#include "ui/TMenuWidget.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TJsonObject.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "libcoretools/TZAVVersionDevice.h"
#include "library/TAccountRequest.h"
#include "library/THttpDownloadManager.h"
#include "library/TLoginManager.h"
#include "library/TShopMapManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "library/TUserRecordManager.h"
#include "ui/TAskBindDeviceDialog.h"
#include "ui/TCenterWidget.h"
#include "ui/TFirmwareCopy.h"
#include "ui/TLoginDialog.h"
#include "ui/TLoginMenuWidget.h"
#include "ui/TMenuDeviceWidget.h"
#include "ui/TMenuLoginWidget.h"
#include "ui/TMenuSearchWidget.h"
#include "ui/TPenCheck.h"
#include "ui/TPenReady.h"
#include "widgets/TMessageDialog.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

namespace {
// Case does not count: "Success" and "SUCCESS" both match "success".
bool IsWord(const QString& text, const char* word)
{
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool WithAccount(ELoginStatus status)
{
    return status == LoginAccount || status == LoginAccountPen;
}

TLoginManager* Logins()
{
    return TLoginManager::Instance();
}

TDeviceManager* Devices()
{
    return TDeviceManager::Instance();
}

// Returns a copy made while the mutex is held: the return value is built before the lock is
// released, so callers work on a snapshot that a later change of the device record cannot touch.
TDeviceInfo DevicePen()
{
    QMutexLocker lock(Devices()->GetMutex());
    return *Devices()->GetDeviceInfo();
}

// Compared with the file ending exactly, case included: "png" is accepted, "PNG" is not.
const char* const kPortraitTypes[] = {"jpg", "jpeg", "png", "bmp"};
} // namespace

// Members are initialised in the order of their declaration, so m_firmwareChecker has to be
// declared before m_firmwareCopy, and both before m_ready, which receives their pointers. The four
// plain QObjects do no work; their addresses tell the token answers apart.
TMenuWidget::TMenuWidget(QWidget* parent)
    : TQssWidget(parent), m_pen(new TPenCheck(this)), m_firmwareChecker(new TZAVVersionDevice(this)),
      m_firmwareCopy(new TFirmwareCopy(this, m_firmwareChecker)),
      m_ready(new TPenReady(this, m_firmwareChecker, m_firmwareCopy)), m_anonymous(new QObject(this)),
      m_accountRequester(new QObject(this)), m_anonymousPen(new QObject(this)), m_accountPen(new QObject(this))
{
    setObjectName(QStringLiteral("MenuWidget"));
    setFixedHeight(60);
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    BuildLeftRow(bar);
    bar->addSpacing(50);
    BuildRightRow(bar);
    m_popup = new TLoginMenuWidget(this);
    m_popup->hide();
    connect(m_popup, &TLoginMenuWidget::MyAccountClicked, this, &TMenuWidget::OnMyAccountClicked);
    connect(m_popup, &TLoginMenuWidget::SwitchAccountClicked, this, &TMenuWidget::OnSwitchAccountClicked);
    connect(m_popup, &TLoginMenuWidget::LogoutClicked, this, &TMenuWidget::OnLogoutClicked);
    // Comes last because the handlers use the login and device labels, which exist only after the
    // right row is built.
    ConnectManagers();
}

TMenuWidget::~TMenuWidget()
{
    // An unfinished portrait download is taken off the manager and its side file deleted. After it
    // m_ready goes first, as it was given the pointer to m_firmwareCopy.
    DropPortraitTask();
    delete m_ready;
    // A running copy is cancelled and joined before anything it reports to goes.
    delete m_firmwareCopy;
    delete m_pen;
}

void TMenuWidget::BuildLeftRow(QLayout* bar)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("LogoWidget"));
    logo->setFixedSize(220, 60);
    row->addWidget(logo);
    row->addSpacing(20);
    connect(AddButton(row, "BackButton", QSize(30, 30)), &QPushButton::clicked, this, &TMenuWidget::GoBack);
    connect(AddButton(row, "ForwardButton", QSize(30, 30)), &QPushButton::clicked, this, &TMenuWidget::GoForward);
    row->addSpacing(20);
    m_search = new TMenuSearchWidget(this);
    row->addWidget(m_search);
    connect(m_search, &TMenuSearchWidget::Search, this, &TMenuWidget::Search);
    // QLayout itself has no addLayout(), so the cast relies on the caller passing a QHBoxLayout,
    // as the constructor does.
    static_cast<QHBoxLayout*>(bar)->addLayout(row);
}

void TMenuWidget::BuildRightRow(QLayout* bar)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_login = new TMenuLoginWidget(this);
    m_device = new TMenuDeviceWidget(this);
    row->addWidget(m_login);
    row->addSpacing(20);
    row->addWidget(m_device);
    row->addSpacing(20);
    m_setting = AddButton(row, "SettingButton", QSize(20, 20));
    row->addSpacing(10);
    auto* separator = new QLabel(this);
    separator->setObjectName(QStringLiteral("SeperatorLabel"));
    separator->setFixedSize(20, 20);
    row->addWidget(separator);
    row->addSpacing(5);
    QPushButton* min = AddButton(row, "MinButton", QSize(30, 30));
    m_max = AddButton(row, "MaxButton", QSize(30, 30));
    // A click flips the checked state by itself; a double click on the bar has to do it by hand.
    m_max->setCheckable(true);
    QPushButton* close = AddButton(row, "CloseButton", QSize(30, 30));
    row->addSpacing(10);
    static_cast<QHBoxLayout*>(bar)->addLayout(row);
    connect(m_setting, &QPushButton::clicked, this, &TMenuWidget::Setting);
    connect(min, &QPushButton::clicked, this, &TMenuWidget::Min);
    connect(m_max, &QPushButton::clicked, this, &TMenuWidget::SwitchMaximize);
    connect(close, &QPushButton::clicked, this, &TMenuWidget::Close);
    // Icon, name and arrow act as one button. On the device label the icon and the text go to
    // different slots.
    connect(m_login, &TMenuLoginWidget::LeftIconClicked, this, &TMenuWidget::OnLoginClicked);
    connect(m_login, &TMenuLoginWidget::TextClicked, this, &TMenuWidget::OnLoginClicked);
    connect(m_login, &TMenuLoginWidget::RightIconClicked, this, &TMenuWidget::OnLoginClicked);
    connect(m_device, &TMenuDeviceWidget::LeftIconClicked, this, &TMenuWidget::OnDeviceStatusClicked);
    connect(m_device, &TMenuDeviceWidget::TextClicked, this, &TMenuWidget::OnDeviceLabelClicked);
}

QPushButton* TMenuWidget::AddButton(QLayout* row, const char* name, QSize size)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(size);
    // Without focus a click on the button does not take the keyboard from the search field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    row->addWidget(button);
    return button;
}

// The managers are shared by the whole process and announce every answer to all listeners. The
// handlers for tokens, bindings, requests and downloads therefore first compare the requester or
// task id and drop what is not theirs.
void TMenuWidget::ConnectManagers()
{
    connect(TTokenManager::Instance(), &TTokenManager::GetTokenFinished, this, &TMenuWidget::OnGetTokenFinished);
    TUserDeviceBindManager* binds = TUserDeviceBindManager::Instance();
    connect(binds, &TUserDeviceBindManager::CheckUserDeviceBindFinished, this,
            &TMenuWidget::OnCheckUserDeviceBindFinished);
    connect(binds, &TUserDeviceBindManager::BindUserDeviceFinished, this, &TMenuWidget::OnBindUserDeviceFinished);
    connect(Devices(), &TDeviceManager::DeviceStatusChanged, this, &TMenuWidget::OnDeviceStatusChanged);
    connect(Logins(), &TLoginManager::LoginStatusChanged, this, &TMenuWidget::OnLoginStatusChanged);
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this, &TMenuWidget::OnRequestFinished);
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    connect(hub, &TSignalBridgeManager::PasswordReset, this, &TMenuWidget::OnPasswordReset);
    connect(hub, &TSignalBridgeManager::PortraitReset, this, &TMenuWidget::OnPortraitReset);
    connect(THttpDownloadManager::Instance(), &THttpDownloadManager::StatusChanged, this,
            &TMenuWidget::OnDownloadStatusChanged);
    connect(m_firmwareChecker, &TZAVVersionDevice::SigStateChanged, this,
            &TMenuWidget::OnDeviceFirmDownloadStateChanged);
}

void TMenuWidget::UpdateSettingButton()
{
    m_setting->update();
}

void TMenuWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // setChecked() does not emit clicked(), so the signal below is sent exactly once per double
    // click.
    m_max->setChecked(!m_max->isChecked());
    emit SwitchMaximize();
    TQssWidget::mouseDoubleClickEvent(event);
}

// ---- Login

void TMenuWidget::StartLogin()
{
    // Asks for the first token: for the last user when automatic login is on, anonymous in the
    // other cases. Nothing is opened here; the pages follow from the answer, through
    // OnLoginStatusChanged().
    TUserInfo last;
    if (!Logins()->GetLastLoginUserInfo(&last)) {
        qInfo() << "TMenuWidget::StartLogin"
                << "GetLastLoginUserInfo fail,Login anonymous";
        TTokenManager::Instance()->GetToken(m_anonymous);
        return;
    }
    qInfo() << "TMenuWidget::StartLogin"
            << "Last login user info" << last.userName << last.rememberPassword << last.autoLogin;
    if (last.autoLogin) {
        qInfo() << "TMenuWidget::StartLogin"
                << "Auto login";
        // The user has to be current before the request, because the answer only adds the user id
        // and the later steps read the rest from the current user.
        Logins()->SetCurrentUser(last);
        TTokenManager::Instance()->GetToken(m_accountRequester, last);
    } else {
        qInfo() << "TMenuWidget::StartLogin"
                << "Login anonymous";
        TTokenManager::Instance()->GetToken(m_anonymous);
    }
}

// A token asked for with a pen that has gone since sets nothing; the token without the pen
// takes its place.
bool TMenuWidget::PenTokenAnswerStale(QObject* requester)
{
    // Tested before success or failure is looked at, so a refused pen token is replaced as well.
    // Requests without a pen pass straight on.
    if ((requester != m_anonymousPen && requester != m_accountPen) || Devices()->GetDeviceInfo()->IsValid())
        return false;
    qInfo() << "TMenuWidget::OnGetTokenFinished"
            << "the pen has gone; token without it";
    // The account stays the same and only the pen is left out: an answer for m_accountPen leads to
    // a new request under m_accountRequester, which ends in LoginAccount.
    if (requester == m_accountPen)
        TTokenManager::Instance()->GetToken(m_accountRequester, Logins()->GetCurrentUser());
    else
        TTokenManager::Instance()->GetToken(m_anonymous);
    return true;
}

// Ends each token request of the bar. On success it stores the token and sets the login status
// that belongs to the requester; on failure it leaves the status alone, fails a pen still being
// checked and, for an account, opens the login dialog with the message.
void TMenuWidget::OnGetTokenFinished(QObject* requester, QString resultMsg, QString token, QString loginStatus,
                                     QString userId)
{
    Q_UNUSED(loginStatus);
    if (requester != m_anonymous && requester != m_accountRequester && requester != m_anonymousPen
        && requester != m_accountPen)
        return;
    if (PenTokenAnswerStale(requester))
        return;
    const bool account = requester == m_accountRequester || requester == m_accountPen;
    if (!IsWord(resultMsg, "success")) {
        // A pen being checked must not stay at "Connecting".
        if (requester == m_anonymousPen && Devices()->GetDeviceStatus() == DeviceBinding)
            m_pen->Fail(resultMsg);
        else if (requester == m_accountPen && Devices()->GetDeviceStatus() == DeviceBinding)
            m_pen->Fail(QString());
        // The account case hands the pen check an empty text above, as the message is shown here.
        if (account)
            ShowLoginDialog(resultMsg);
        return;
    }
    // Token and user id go in before the status: the status handler uses the id for the user's
    // folder and then sends the user information request.
    THttpRequestManager::Instance()->SetToken(token.toLocal8Bit());
    if (account)
        Logins()->SetUserId(userId);
    // The enumerator is qualified because inside this class the bare name LoginAnonymous finds the
    // method.
    const ELoginStatus status = requester == m_anonymous          ? ELoginStatus::LoginAnonymous
                                : requester == m_accountRequester ? LoginAccount
                                : requester == m_anonymousPen     ? LoginAnonymousPen
                                                                  : LoginAccountPen;
    Logins()->SetLoginStatus(status);
}

// Brings the bar in line with a new login status. A status with a pen also lifts the device to
// DeviceReady, which is how a pen that passed its check becomes ready.
void TMenuWidget::OnLoginStatusChanged(ELoginStatus status)
{
    qInfo() << "TMenuWidget::OnLoginStatusChanged" << int(status);
    m_login->SetStatus(status);
    const bool withPen = status == LoginAnonymousPen || status == LoginAccountPen;
    // Only a pen still in the record becomes ready.
    if (withPen && Devices()->GetDeviceStatus() != DeviceReady && Devices()->GetDeviceInfo()->IsValid())
        Devices()->SetDeviceStatus(DeviceReady);
    if (status == ELoginStatus::LoginAnonymous || status == LoginAnonymousPen)
        m_login->SetImage(QString());
    if (WithAccount(status)) {
        // The folder is switched before the request, since the answer is written to the current
        // user's ini file and folder.
        UseUserFolder();
        GetUserInfo();
    }
    // Only a status without a pen counts as the first result, because the device manager is
    // started inside FirstResult().
    if ((status == ELoginStatus::LoginAnonymous || status == LoginAccount) && m_firstResult)
        FirstResult();
}

void TMenuWidget::UseUserFolder()
{
    TCommonApp* app = TCommonApp::Instance();
    app->SetCurrentUser(Logins()->GetCurrentUser().userId);
    app->GetUserDir();
    app->GetUserIniFile();
}

void TMenuWidget::FirstResult()
{
    // Cleared before the steps, so a status change they set off cannot run them a second time.
    m_firstResult = false;
    OpenStartLink();
    // Started only after the first login result, so that a pen found at once meets a settled login
    // status.
    Devices()->Init();
    TShopMapManager::Instance()->FetchShopMap();
}

// A page link opens its page; a web address its web page; an action runs over the home page;
// anything else opens the home page.
void TMenuWidget::OpenStartLink()
{
    TCommonApp* app = TCommonApp::Instance();
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    const QUrl start = app->GetStartUrl();
    const QString scheme = start.scheme().toLower();
    // A web address needs a host and a tavelo link an authority; "http:" alone or "tavelo:" alone
    // falls through to the home page.
    const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !start.host().isEmpty();
    const bool link = scheme == QLatin1String("tavelo") && !start.authority().isEmpty();
    if (start.isEmpty() || !start.isValid() || (!web && !link)) {
        qInfo() << "TMenuWidget::OnLoginStatusChanged"
                << "Goto homepage" << start.toString();
        hub->OpenWebPage(app->GetHomePage());
        return;
    }
    qInfo() << "TMenuWidget::OnLoginStatusChanged"
            << "Goto initial url" << start.toString();
    if (web) {
        // The fully encoded form keeps spaces and non-ASCII characters percent-encoded in the
        // string passed on.
        hub->OpenWebPage(start.toString(QUrl::FullyEncoded));
        return;
    }
    // An action has no page of its own, so the home page is opened first and the link sent after
    // it; a page link skips the home page.
    if (!TCenterWidget::IsPageName(start.authority().toLower()))
        hub->OpenWebPage(app->GetHomePage());
    emit hub->GoToOutsideUrl(start);
}

// Drops the account but keeps a ready pen: the token is then asked for with the pen's data and
// leads to LoginAnonymousPen.
void TMenuWidget::LoginAnonymous()
{
    if (Devices()->GetDeviceStatus() == DeviceReady)
        TTokenManager::Instance()->GetToken(m_anonymousPen, DevicePen());
    else
        TTokenManager::Instance()->GetToken(m_anonymous);
}

void TMenuWidget::ShowLoginDialog()
{
    ShowLoginDialog(QString());
}

void TMenuWidget::ShowLoginDialog(const QString& message)
{
    // One dialog: a further request only adds its message to the open one.
    if (m_loginDialog) {
        m_loginDialog->SetMessage(message);
        return;
    }
    // ShowResult() returns only when the dialog has ended. Until then m_loginDialog is set, and
    // calls arriving meanwhile take the branch above; the delete clears the pointer, so the next
    // call opens a new dialog.
    m_loginDialog = new TLoginDialog(message, this);
    const int result = m_loginDialog->ShowResult();
    delete m_loginDialog.data();
    TCommonApp* app = TCommonApp::Instance();
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    if (result == TDialog::ResultClosed) {
        // With LoginNone no token has ever arrived, for example after a failed automatic login.
        // Closing the dialog then asks for an anonymous token, whose answer opens the start page;
        // with a login in place, closing changes nothing.
        if (Logins()->GetLoginStatus() == LoginNone)
            TTokenManager::Instance()->GetToken(m_anonymous);
    } else if (result == TLoginDialog::ResultSignUp) {
        hub->OpenWebPage(app->GetRegisterPage());
    } else if (result == TLoginDialog::ResultForgotPassword) {
        hub->OpenWebPage(app->GetForgetPasswordPage());
    } else if (result == TLoginDialog::ResultBindDevice) {
        AskBindAfterLogin();
    }
}

void TMenuWidget::AskBindAfterLogin()
{
    // Copied before the question, so the answer applies to the user who was logged in when it was
    // asked.
    const TUserInfo user = Logins()->GetCurrentUser();
    TMessageDialog question(tr("Bind this device to your account?"), tr("Bind device"), this,
                            TMessageDialog::ButtonClose | TMessageDialog::ButtonYes | TMessageDialog::ButtonNo);
    const bool yes = question.ShowResult() == TMessageDialog::ResultYes;
    // The pen may have been pulled out while the question was open. The login then goes on without
    // it, whatever the answer was.
    if (!Devices()->GetDeviceInfo()->IsValid()) {
        TTokenManager::Instance()->GetToken(m_accountRequester, user);
        return;
    }
    if (yes) {
        m_pen->BindUserDevice(user.userId);
        return;
    }
    // Declining leaves the pen marked as not bound, and the account logs in without it.
    Devices()->SetDeviceStatus(DeviceBindFailed);
    TTokenManager::Instance()->GetToken(m_accountRequester, user);
}

void TMenuWidget::OnLoginClicked()
{
    const ELoginStatus status = Logins()->GetLoginStatus();
    if (WithAccount(status)) {
        // Screen coordinates: 50 pixels left of the cursor and directly under the label. With the
        // cursor at x 900 and a label 26 high whose top is at 17, the pop-up goes to (850, 43).
        m_popup->move(QCursor::pos().x() - 50, m_login->mapToGlobal(QPoint(0, 0)).y() + m_login->height());
        m_popup->show();
        return;
    }
    if (status == LoginNone || status == ELoginStatus::LoginAnonymous || status == LoginAnonymousPen) {
        // While a pen is still at "Connecting" the click does nothing.
        if (Devices()->GetDeviceStatus() != DeviceBinding)
            ShowLoginDialog(QString());
    }
}

void TMenuWidget::OnMyAccountClicked()
{
    TSignalBridgeManager::Instance()->OpenWebPage(TCommonApp::Instance()->GetUserCenterPage());
}

void TMenuWidget::OnSwitchAccountClicked()
{
    ShowLoginDialog(QString());
}

void TMenuWidget::OnLogoutClicked()
{
    // The two signals go out before the home page is opened, so that the page load they prepare
    // for is this one. The anonymous login comes last and keeps a ready pen.
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    emit hub->AcceptLeavePayForOnce();
    emit hub->ClearHistoryWhenNextLoadUrlFinished();
    hub->OpenWebPage(TCommonApp::Instance()->GetHomePage());
    LoginAnonymous();
}

// Answers a page that needs a login. The returned bytes are empty on every path; the outcome
// reaches the program later, as a token answer or through the dialog.
QByteArray TMenuWidget::OnJsRequested(EJsRequestType type, QByteArray param)
{
    if (type != ERequireLogin)
        return QByteArray();
    TJsonObject request;
    if (!request.FromJson(param))
        return QByteArray();
    // A missing or non-boolean "popup_dialog" counts as true: {} opens the dialog, and only
    // {"popup_dialog": false} goes on to the silent request.
    if (request.m_jsonObject.value(QLatin1String("popup_dialog")).toBool(true)) {
        ShowLoginDialog(QString());
        return QByteArray();
    }
    TTokenManager* tokens = TTokenManager::Instance();
    const TUserInfo user = Logins()->GetCurrentUser();
    // Asks again for the same kind of token as the current status, so a success sets that status
    // once more. Without a login there is nothing to renew.
    switch (Logins()->GetLoginStatus()) {
    case ELoginStatus::LoginAnonymous:
        tokens->GetToken(m_anonymous);
        break;
    case LoginAccount:
        tokens->GetToken(m_accountRequester, user);
        break;
    case LoginAnonymousPen:
        tokens->GetToken(m_anonymousPen, DevicePen());
        break;
    case LoginAccountPen:
        tokens->GetToken(m_accountPen, user, DevicePen());
        break;
    default:
        break;
    }
    return QByteArray();
}

void TMenuWidget::OnPasswordReset(QString userName, QString password)
{
    Q_UNUSED(password);
    // A reset for some other user name leaves the login as it is.
    if (WithAccount(Logins()->GetLoginStatus()) && Logins()->GetCurrentUser().userName == userName)
        LoginAnonymous();
}

void TMenuWidget::OnPortraitReset()
{
    if (WithAccount(Logins()->GetLoginStatus()))
        GetUserInfo();
}

// ---- User information and portrait

void TMenuWidget::GetUserInfo()
{
    if (!WithAccount(Logins()->GetLoginStatus()))
        return;
    // Sent with this widget as the requester, which is what OnRequestFinished() looks for.
    if (!THttpRequestManager::Instance()->Get(this, TAccountRequest::For(TCommonApp::Instance()->GetUserInfoUrl())))
        qInfo() << "TMenuWidget::GetUserInfo"
                << "request not sent";
}

// Takes the portrait address from the reply and starts its download. A reply without a data object
// or without an image changes nothing.
void TMenuWidget::OnGetUserInfoDone(const QByteArray& body)
{
    TJsonObject reply;
    if (!reply.FromJson(body) || !reply.m_jsonObject.value(QLatin1String("data")).isObject())
        return;
    const QJsonObject data = reply.m_jsonObject.value(QLatin1String("data")).toObject();
    const QString image = data.value(QLatin1String("userImage")).toString();
    if (image.isEmpty())
        return;
    qInfo() << "TMenuWidget::OnRequestFinished"
            << "userImage" << image;
    // The last part is the file type. A full address has a dot in the host and one before the
    // type: "a.b/c.png" gives three parts and passes, while "c.png" gives two and is dropped
    // below.
    const QStringList parts = image.split(QLatin1Char('.'));
    const QString type = parts.last();
    bool known = false;
    for (const char* accepted : kPortraitTypes)
        known = known || type == QLatin1String(accepted);
    if (parts.size() <= 2)
        return;
    if (!known) {
        qInfo() << "TMenuWidget::OnRequestFinished"
                << "unsupported userImage format";
        return;
    }
    // The stored name depends on the type alone, for example "userImage.png"; LoadPortrait() reads
    // it back from the ini file.
    const QString name = QStringLiteral("userImage.") + type;
    TCommonApp* app = TCommonApp::Instance();
    QSettings ini(app->GetUserIniFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("userImage"), name);
    ini.setValue(QStringLiteral("userEmail"), data.value(QLatin1String("userEmail")).toString());
    ini.sync();
    // A fresh side file, renamed over the picture only when complete: a cut download keeps
    // the previous picture.
    DropPortraitTask();
    const QString dir = app->GetUserDir();
    m_portraitName = dir + QLatin1Char('/') + name;
    m_portraitPart = m_portraitName + QStringLiteral(".part");
    // The download starts at offset 0, so remains of an earlier one must not be in the file.
    QFile::remove(m_portraitPart);
    THttpDownloadRequest request;
    request.request = QNetworkRequest(QUrl(image));
    request.filePath = m_portraitPart;
    request.startOffset = 0;
    THttpDownloadManager* downloads = THttpDownloadManager::Instance();
    const uint id = downloads->AddTask(request);
    if (id == 0)
        return;
    // Noted before the start, so a status reported while StartTask() runs is already recognised as
    // the portrait's.
    m_portraitTask = id;
    downloads->StartTask(id);
}

void TMenuWidget::DropPortraitTask()
{
    // Zero means that no portrait download exists, which makes a repeated call harmless.
    if (m_portraitTask == 0)
        return;
    THttpDownloadManager::Instance()->RemoveTask(m_portraitTask);
    m_portraitTask = 0;
    // Deleted after the task that writes to it has been removed.
    QFile::remove(m_portraitPart);
}

void TMenuWidget::OnDownloadStatusChanged(uint taskId, EHttpDownloadStatus status)
{
    if (taskId == 0 || taskId != m_portraitTask)
        return;
    if (status == HttpDownloadFinished) {
        // QFile::rename() does not overwrite an existing file, so the old picture has to go first.
        QFile::remove(m_portraitName);
        if (!QFile::rename(m_portraitPart, m_portraitName))
            qWarning() << "TMenuWidget::OnDownloadStatusChanged"
                       << "portrait not stored";
        LoadPortrait();
        THttpDownloadManager::Instance()->RemoveTask(taskId);
        m_portraitTask = 0;
    } else if (status == HttpDownloadFailed || status == HttpDownloadStopped) {
        // A failed or stopped download loses its side file only; the picture on show stays.
        DropPortraitTask();
    }
}

void TMenuWidget::LoadPortrait()
{
    TCommonApp* app = TCommonApp::Instance();
    const QString name =
        QSettings(app->GetUserIniFile(), QSettings::IniFormat).value(QStringLiteral("userImage")).toString();
    // Without a stored name the label keeps the image it has.
    if (!name.isEmpty())
        m_login->SetImage(app->GetUserDir() + QLatin1Char('/') + name);
}

// ---- Answers of the bar's own requests

void TMenuWidget::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                    QString errorString, int statusCode, QByteArray data)
{
    Q_UNUSED(error);
    Q_UNUSED(errorString);
    Q_UNUSED(statusCode);
    if (requester != this)
        return;
    TCommonApp* app = TCommonApp::Instance();
    // QString::contains() is true for an empty string, so an address that is not set would catch
    // every answer without the first test.
    auto has = [&url](const QString& base) { return !base.isEmpty() && url.contains(base); };
    // The first match wins. An address that is contained in another one must be tested after the
    // longer one.
    if (has(app->GetDevicesUrl()))
        m_pen->OnGetDeviceInfoDone(url, data);
    else if (has(app->GetRelationsCheckUrl()))
        m_pen->OnGetDeviceBindInfoDone(url, data);
    else if (has(app->GetUserInfoUrl()))
        OnGetUserInfoDone(data);
    else if (has(app->GetUserRelationsUrl()))
        m_pen->OnGetDeviceBindUserIdDone(url, data);
    else if (has(app->GetUserNameUrl()))
        m_pen->OnGetDeviceBindUserNameDone(url, data);
}

void TMenuWidget::OnCheckUserDeviceBindFinished(QObject* requester, QString resultMsg, QString result, QString userId)
{
    // Binding answers asked for by other objects are left to them.
    if (requester == this)
        m_pen->OnCheckUserDeviceBindFinished(resultMsg, result, userId);
}

void TMenuWidget::OnBindUserDeviceFinished(QObject* requester, QString result)
{
    if (requester == this)
        m_pen->OnBindUserDeviceFinished(result);
}

// ---- The pen

void TMenuWidget::OnDeviceStatusChanged(EDeviceStatus status)
{
    qInfo() << "TMenuWidget::OnDeviceStatusChanged" << int(status);
    // The label follows at once, before any of the steps below can set a further status.
    m_device->SetStatus(status);
    switch (status) {
    case DeviceDisconnected:
        OnDeviceGone();
        break;
    case DeviceConnected:
        // After every listener has seen "connected": a status set inside this delivery would
        // reach the later listeners before it.
        QTimer::singleShot(0, this, [this] {
            // The pen may have gone, or its status moved on, before this turn came.
            if (Devices()->GetDeviceStatus() == DeviceConnected)
                m_pen->Start();
        });
        break;
    case DeviceBindFailed:
        // Put off because the message box waits for the user, and later listeners should get the
        // status first.
        if (!m_deviceError.isEmpty())
            Later(&TMenuWidget::ShowDeviceError);
        break;
    case DeviceReady:
        OnPenReady();
        break;
    default:
        break;
    }
}

// Undoes what the pen brought: ends its check, falls back to the login without it, closes its
// dialogs, leaves its pages and records the disconnect.
void TMenuWidget::OnDeviceGone()
{
    m_pen->Stop();
    m_bound = false;
    const ELoginStatus login = Logins()->GetLoginStatus();
    // Only a login that includes the pen needs a new token; the account itself stays logged in.
    if (login == LoginAccountPen)
        TTokenManager::Instance()->GetToken(m_accountRequester, Logins()->GetCurrentUser());
    else if (login == LoginAnonymousPen)
        TTokenManager::Instance()->GetToken(m_anonymous);
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    emit hub->CloseAllPreviousDialogs();
    hub->OpenWebPage(TCommonApp::Instance()->GetHomePage());
    emit hub->RemoveAuthorityHistory(QStringLiteral("devicemgr"));
    emit hub->RemoveAuthorityHistory(QStringLiteral("downloadmgr"));
    // Uses the copy taken when the pen became ready, so only such a pen gets a disconnect record.
    // Clearing the copy keeps a second signal from recording it twice.
    if (m_currentPen.IsValid()) {
        TUserRecordManager::Instance()->RecordDeviceDisconnect(m_currentPen.firmwareNumber, m_currentPen.GetDeviceId(),
                                                               m_currentPen.model, m_currentPen.bindUserId);
        m_currentPen = TDeviceInfo();
    }
}

void TMenuWidget::OnPenReady()
{
    // A copy, since the disconnect record needs these values after the pen has gone.
    m_currentPen = DevicePen();
    // The steps wait in nested loops and open dialogs: after every listener has seen "ready".
    const int run = m_ready->Begin();
    // Id and run number are captured by value: when the timer fires, m_currentPen may be empty or
    // another pen, and Run() is to judge the pen it was queued for.
    QTimer::singleShot(0, this, [this, id = m_currentPen.GetDeviceId(), run] { RunReadySteps(id, run); });
    TUserRecordManager::Instance()->RecordDeviceConnect(m_currentPen.firmwareNumber, m_currentPen.GetDeviceId(),
                                                        m_currentPen.model, m_currentPen.bindUserId);
}

void TMenuWidget::RunReadySteps(const QString& penId, int run)
{
    // A false result ends the sequence, and the login prompt is not shown.
    if (!m_ready->Run(penId, run))
        return;
    if (Logins()->GetLoginStatus() == LoginAnonymousPen && TCommonApp::Instance()->GetAutoShowLogin() != 0)
        ShowReadyPrompt();
}

void TMenuWidget::Later(void (TMenuWidget::*step)())
{
    // A zero timeout runs the step once control is back in the event loop. With this widget as
    // context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, step);
}

void TMenuWidget::ShowDeviceError()
{
    // Tested again because the pen may have been removed or replaced since the step was queued.
    if (Devices()->GetDeviceStatus() == DeviceBindFailed && !m_deviceError.isEmpty())
        TMessageDialog::Error(m_deviceError, this);
}

void TMenuWidget::ShowReadyPrompt()
{
    // The pen may have gone, or an account logged in, while the call waited.
    if (Devices()->GetDeviceStatus() != DeviceReady || Logins()->GetLoginStatus() != LoginAnonymousPen)
        return;
    // A pen noted as bound only needs its user to log in; any other gets the offer to sign up or
    // bind. The mark is cleared when the pen goes.
    if (m_bound)
        ShowLoginDialog(QString());
    else
        ShowAskBindDeviceDialog();
}

void TMenuWidget::ShowAskBindDeviceDialog()
{
    TAskBindDeviceDialog dialog(this);
    const int result = dialog.ShowResult();
    if (result == TAskBindDeviceDialog::ResultSignUp)
        TSignalBridgeManager::Instance()->OpenWebPage(TCommonApp::Instance()->GetRegisterPage());
    else if (result == TAskBindDeviceDialog::ResultBindExisting)
        ShowLoginDialog(QString());
}

// ---- Firmware

void TMenuWidget::OnDeviceFirmDownloadStateChanged(EZAVDownloadStatus eState)
{
    // States other than Finished are only logged here.
    qInfo() << "TMenuWidget::OnDeviceFirmDownloadStateChanged" << int(eState);
    // The copy and its messages run after the download's own handling of its end.
    if (eState == EZAVDownloadStatus::Finished)
        Later(&TMenuWidget::CopyFirmware);
}

void TMenuWidget::CopyFirmware()
{
    // Exists because Later() takes a member of this class without arguments.
    m_firmwareCopy->OnDownloadFinished();
}

void TMenuWidget::OnDeviceFirmCopyEnded(TDownErrorCode result)
{
    qInfo() << "TMenuWidget::OnDeviceFirmCopyEnded" << int(result);
    // sender() is set only while a signal is being delivered to this object, so this has to stay a
    // connected slot; a direct call would not name the copy that ended.
    m_firmwareCopy->OnCopyEnded(sender(), result);
}

void TMenuWidget::OnDeviceStatusClicked() {}

void TMenuWidget::OnDeviceLabelClicked()
{
    // The device page is opened for a ready pen only; in every other state the text does not
    // react.
    if (Devices()->GetDeviceStatus() == DeviceReady)
        emit TSignalBridgeManager::Instance()->GoToUrl(QUrl(QStringLiteral("tavelo://devicemgr")));
}
