/*
 * Collects an account name and password and runs the login as a chain of asynchronous requests.
 * Without a ready pen the account token is requested directly; with one, the server is first asked
 * about the pen's binding, and the answer decides between a token request, a refusal text and the
 * bind result. Answers come from shared managers as signals, so the slots compare the requester
 * object and the busy flag before they act. The account and pen being logged in are kept as
 * members from the first request to the last answer.
 */
#include "ui/TLoginDialog.h"

#include "device/TDeviceManager.h"
#include "library/TLoginManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "widgets/TClickableLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Compares the whole text and ignores case, so "SUCCESS" matches "success" but "success: ok" does
// not.
bool IsWord(const QString& text, const char* word)
{
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

TDeviceInfo CurrentPen()
{
    TDeviceManager* devices = TDeviceManager::Instance();
    QMutexLocker lock(devices->GetMutex());
    // Returned by value: the copy is made while the lock is still held, so callers can read it
    // without the device mutex.
    return *devices->GetDeviceInfo();
}

QPushButton* EyeButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(19, 20);
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    return button;
}
} // namespace

TLoginDialog::TLoginDialog(const QString& message, QWidget* parent)
    : TDialog(tr("Login"), true, parent), accountRequester(new QObject(this)), penRequester(new QObject(this))
{
    setFixedSize(370, 314);
    setObjectName(QStringLiteral("LoginDialog"));
    // The suggestion is read once and used for the fields, the boxes and the password, so they
    // belong to the same account.
    const TUserInfo suggested = SuggestedUser();
    BuildFields(suggested);
    BuildButtons();
    if (!message.isEmpty())
        messageLine->setText(message);
    // Created after the password field, so that the buttons lie above it. They belong to no
    // layout; showEvent puts them in place.
    revealButton = EyeButton("PasswordIsHideBtn", this);
    concealButton = EyeButton("PasswordIsShowBtn", this);
    if (suggested.rememberPassword)
        passwordEdit->setText(suggested.password);
    // The signal is not connected yet, so the eye buttons are brought in line with the filled
    // field by hand.
    OnPasswordChanged(passwordEdit->text());
    // Made after the fields are filled, so filling them clears nothing.
    connect(accountEdit, &QLineEdit::textChanged, this, &TLoginDialog::OnUserNameChanged);
    connect(passwordEdit, &QLineEdit::textChanged, this, &TLoginDialog::OnPasswordChanged);
    connect(revealButton, &QPushButton::clicked, this, &TLoginDialog::OnPasswordIsHideClicked);
    connect(concealButton, &QPushButton::clicked, this, &TLoginDialog::OnPasswordIsShowClicked);
    if (!suggested.userName.isEmpty())
        passwordEdit->setFocus();
    // The managers announce each answer to every connected object, including answers to requests
    // made elsewhere; the slots sort them out by requester.
    connect(TTokenManager::Instance(), &TTokenManager::GetTokenFinished, this, &TLoginDialog::OnGetTokenFinished);
    connect(TUserDeviceBindManager::Instance(), &TUserDeviceBindManager::CheckUserDeviceBindFinished, this,
            &TLoginDialog::OnCheckUserDeviceBindFinished);
}

// Picks the account to offer. Without a ready pen it is the last one logged in. With a ready pen
// it is the pen's bound account, with its stored settings if the login manager knows it and just
// the name if not. A ready pen without a bound name leaves the fields empty.
TUserInfo TLoginDialog::SuggestedUser() const
{
    TUserInfo suggested;
    if (TDeviceManager::Instance()->GetDeviceStatus() != DeviceReady) {
        TLoginManager::Instance()->GetLastLoginUserInfo(&suggested);
        return suggested;
    }
    const QString bound = CurrentPen().bindUserName;
    if (!bound.isEmpty() && !TLoginManager::Instance()->GetUserInfo(bound, &suggested))
        suggested.userName = bound;
    return suggested;
}

void TLoginDialog::BuildFields(const TUserInfo& suggested)
{
    QVBoxLayout* layout = ContentLayout();
    layout->setContentsMargins(35, 20, 35, 0);
    layout->setSpacing(0);
    accountEdit = new QLineEdit(suggested.userName, this);
    accountEdit->setObjectName(QStringLiteral("CommonLineEdit"));
    accountEdit->setFixedHeight(38);
    accountEdit->setPlaceholderText(tr("Please enter your account"));
    layout->addWidget(accountEdit);
    layout->addSpacing(20);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    passwordEdit->setFixedHeight(38);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setPlaceholderText(tr("Please enter your password"));
    layout->addWidget(passwordEdit);
    layout->addSpacing(15);
    auto* boxes = new QHBoxLayout;
    rememberBox = new QCheckBox(tr("Remember password"), this);
    autoLoginBox = new QCheckBox(tr("Auto login"), this);
    for (QCheckBox* box : {rememberBox, autoLoginBox}) {
        box->setObjectName(QStringLiteral("CommonCheckBox"));
        box->setFixedHeight(20);
        box->setFocusPolicy(Qt::NoFocus);
    }
    rememberBox->setChecked(suggested.rememberPassword);
    autoLoginBox->setChecked(suggested.autoLogin);
    // Connected after the stored states are set, so the two boxes open as they were saved and
    // start to influence each other with the first change.
    connect(rememberBox, &QCheckBox::stateChanged, this, &TLoginDialog::OnRememberPasswordStateChanged);
    connect(autoLoginBox, &QCheckBox::stateChanged, this, &TLoginDialog::OnAutoLoginStateChanged);
    boxes->addWidget(rememberBox);
    boxes->addStretch(1);
    boxes->addWidget(autoLoginBox);
    layout->addLayout(boxes);
    layout->addSpacing(2);
    messageLine = new QLabel(this);
    messageLine->setObjectName(QStringLiteral("CommonSmallRedLabel"));
    messageLine->setFixedSize(300, 18);
    messageLine->setAlignment(Qt::AlignCenter);
    // Server texts, never markup.
    messageLine->setTextFormat(Qt::PlainText);
    layout->addWidget(messageLine, 0, Qt::AlignHCenter);
    layout->addSpacing(3);
}

void TLoginDialog::BuildButtons()
{
    QVBoxLayout* layout = ContentLayout();
    auto* login = new QPushButton(tr("Login"), this);
    login->setObjectName(QStringLiteral("CommonBlueButton"));
    login->setFixedSize(300, 38);
    login->setFocusPolicy(Qt::NoFocus);
    connect(login, &QPushButton::clicked, this, &TLoginDialog::OnLoginClicked);
    layout->addWidget(login, 0, Qt::AlignHCenter);
    layout->addSpacing(5);
    auto* links = new QHBoxLayout;
    auto* forgot = new TClickableLabel(false, this);
    auto* signUp = new TClickableLabel(false, this);
    forgot->setText(tr("Forget password"));
    signUp->setText(tr("Sign up for free"));
    for (TClickableLabel* link : {forgot, signUp}) {
        link->setObjectName(QStringLiteral("HyperlinkLabel"));
        link->setFixedHeight(30);
    }
    connect(forgot, &TClickableLabel::Clicked, this, &TLoginDialog::OnIForgotClicked);
    connect(signUp, &TClickableLabel::Clicked, this, &TLoginDialog::OnRegisterClicked);
    links->addWidget(forgot);
    links->addStretch(1);
    links->addWidget(signUp);
    layout->addLayout(links);
    layout->addStretch(1);
}

void TLoginDialog::SetMessage(const QString& message)
{
    // An empty message keeps the text already shown, for example the progress text of a running
    // login.
    if (!message.isEmpty())
        messageLine->setText(message);
}

void TLoginDialog::showEvent(QShowEvent* event)
{
    TDialog::showEvent(event);
    // Done here because the field has its final geometry only once the layout has run. In a field
    // 300 wide the button starts at 270 and, being 19 wide, leaves 11 pixels to the right; 9
    // pixels above its height of 20 centre it in the field's 38.
    const QPoint at(passwordEdit->x() + passwordEdit->width() - 30, passwordEdit->y() + TitleHeight() + 9);
    revealButton->move(at);
    concealButton->move(at);
}

void TLoginDialog::OnEnter()
{
    OnLoginClicked();
}

// Together with OnAutoLoginStateChanged this keeps the rule that auto login needs a remembered
// password. Each slot reacts to one direction only, so the pair cannot call each other endlessly.
void TLoginDialog::OnRememberPasswordStateChanged(int state)
{
    if (state == Qt::Unchecked)
        autoLoginBox->setChecked(false);
}

void TLoginDialog::OnAutoLoginStateChanged(int state)
{
    if (state == Qt::Checked)
        rememberBox->setChecked(true);
}

void TLoginDialog::OnPasswordChanged(QString text)
{
    // At most one eye button is visible, chosen by the echo mode, and none for an empty field.
    const bool hidden = passwordEdit->echoMode() == QLineEdit::Password;
    revealButton->setVisible(!text.isEmpty() && hidden);
    concealButton->setVisible(!text.isEmpty() && !hidden);
}

void TLoginDialog::OnPasswordIsHideClicked()
{
    passwordEdit->setEchoMode(QLineEdit::Normal);
    // Setting the same text again moves the cursor to the end and clears the selection and the
    // undo history.
    passwordEdit->setText(passwordEdit->text());
    revealButton->hide();
    concealButton->show();
}

void TLoginDialog::OnPasswordIsShowClicked()
{
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setText(passwordEdit->text());
    revealButton->show();
    concealButton->hide();
}

void TLoginDialog::OnUserNameChanged(QString text)
{
    Q_UNUSED(text);
    // A password belongs to the name it was entered or stored for, so the first edit of the name
    // drops it. Clearing also hides the eye buttons through OnPasswordChanged.
    if (!passwordEdit->text().isEmpty())
        passwordEdit->clear();
}

void TLoginDialog::OnRegisterClicked()
{
    // A pen that already has an owner blocks signing up; the dialog then stays open with the
    // reason.
    if (CurrentPen().bindUserId.isEmpty())
        Finish(ResultSignUp);
    else
        messageLine->setText(tr("Device already binded,disconnect first"));
}

void TLoginDialog::OnIForgotClicked()
{
    Finish(ResultForgotPassword);
}

void TLoginDialog::Finish(int code)
{
    // The result is stored before accept() ends the dialog, so that the opener reads the specific
    // code.
    SetResult(code);
    accept();
}

void TLoginDialog::OnLoginClicked()
{
    // One login at a time: a second click or Enter while an answer is outstanding would overwrite
    // the account and pen that answer is for.
    if (busy)
        return;
    // The trimmed name is what is sent and remembered.
    const QString account = accountEdit->text().trimmed();
    const QString password = passwordEdit->text();
    TLoginManager* logins = TLoginManager::Instance();
    const ELoginStatus status = logins->GetLoginStatus();
    if (account.isEmpty()) {
        messageLine->setText(tr("Please enter your account"));
        return;
    }
    if (password.isEmpty()) {
        messageLine->setText(tr("Please enter your password"));
        return;
    }
    // Names are compared without case, so "Ann" counts as logged in when the current user is
    // "ann". A different name passes, which allows switching accounts.
    if ((status == LoginAccount || status == LoginAccountPen)
        && account.compare(logins->GetCurrentUser().userName, Qt::CaseInsensitive) == 0) {
        messageLine->setText(tr("Already login"));
        return;
    }
    // A snapshot of the input. The fields stay editable during the requests, but the answers work
    // with these values.
    user = TUserInfo{account, password, QString(), rememberBox->isChecked(), autoLoginBox->isChecked()};
    if (TDeviceManager::Instance()->GetDeviceStatus() == DeviceReady) {
        // The pen is kept as well, so that the later token request names the same pen the binding
        // was checked for.
        pen = CurrentPen();
        TUserDeviceBindManager::Instance()->CheckUserDeviceBind(this, user, pen.GetDeviceId());
    } else {
        TTokenManager::Instance()->GetToken(accountRequester, user);
    }
    busy = true;
    messageLine->setText(tr("Logging"));
}

void TLoginDialog::OnCheckUserDeviceBindFinished(QObject* requester, QString resultMsg, QString result, QString userId)
{
    if (requester != this || !busy)
        return;
    if (!IsWord(resultMsg, "success")) {
        messageLine->setText(resultMsg);
    } else if (IsWord(result, "REJECT")) {
        messageLine->setText(tr("Logining account differs with the bound account"));
    } else if (IsWord(result, "BINDED")) {
        // The second request of the chain. The early return keeps the dialog busy until the token
        // answer arrives; penRequester marks that answer as a login with the pen.
        TTokenManager::Instance()->GetToken(penRequester, user, pen);
        return;
    } else if (IsWord(result, "UNBIND")) {
        // The account is valid but the pen has no owner. The user is made current without a token
        // request or a change of login status, and the opener learns from the result code that
        // binding comes next.
        user.userId = userId;
        TLoginManager::Instance()->SetCurrentUser(user);
        busy = false;
        Finish(ResultBindDevice);
        return;
    } else {
        // An answer word the program does not know must not leave the dialog busy.
        messageLine->setText(tr("Server exception"));
    }
    busy = false;
}

void TLoginDialog::OnGetTokenFinished(QObject* requester, QString resultMsg, QString token, QString loginStatus,
                                      QString userId)
{
    Q_UNUSED(loginStatus);
    // Two requester objects exist so that one slot can serve both routes and still tell them apart
    // below.
    if ((requester != accountRequester && requester != penRequester) || !busy)
        return;
    busy = false;
    if (!IsWord(resultMsg, "success")) {
        messageLine->setText(resultMsg);
        return;
    }
    // A success without a token or a user id is handled as a server failure, before anything is
    // stored.
    if (token.isEmpty() || userId.isEmpty()) {
        messageLine->setText(tr("Server exception"));
        return;
    }
    user.userId = userId;
    TLoginManager* logins = TLoginManager::Instance();
    // The user is set before the status, so that code which sees the new status finds the matching
    // account.
    logins->SetCurrentUser(user);
    logins->SetManualLogin(true);
    logins->SetLoginStatus(requester == penRequester ? LoginAccountPen : LoginAccount);
    Finish(ResultAccepted);
}
