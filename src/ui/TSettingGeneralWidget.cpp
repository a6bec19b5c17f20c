/*
 * Shows the general preferences and passes each change straight on to the application, login or
 * device monitor code, with no apply step. The constructor builds the rows, shows the stored
 * values and only then connects most handlers, so that filling the page is not taken for user
 * input. Later refreshes from outside, by login status or by timer, block the box's signals for
 * the same reason. The timer runs between showEvent and hideEvent, with a pause while the autorun
 * entry is changed.
 */
#include "ui/TSettingGeneralWidget.h"

#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "device/DeviceMonitor.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QHBoxLayout* NewRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return row;
}

QLabel* NewLabel(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}
} // namespace

// The order matters: AddBox and the row builders need the layout made first, and the stored values
// are set before their handlers are connected. The autorun box starts unticked and gets its real
// state from the first timer tick.
TSettingGeneralWidget::TSettingGeneralWidget(QWidget* parent) : TQssWidget(parent)
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 15, 0, 30);
    main->setSpacing(15);
    main->addWidget(NewLabel(tr("General"), QStringLiteral("CommonTitleLabel"), this));
    main->addSpacing(5);
    m_autoLogin = AddBox(tr("Auto login"));
    m_autoRun = AddBox(tr("Auto run the program when device connected(administrator privilege needed)"));
    m_loginPrompt = AddBox(tr("Popup login dialog when device connected"));
    AddLanguageRow();
    AddFolderRows();

    // Must run before the connect below: adding the first item already moves the current index
    // from -1 to 0, which would otherwise be saved as a language choice.
    FillLanguages();
    connect(m_language, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TSettingGeneralWidget::OnLanguageChanged);
    m_folder->setText(TCommonApp::Instance()->GetDownloadDir());
    // OnAutoShowLoginChanged stores the raw check state, 0 or 2 for this two-state box, hence the
    // comparison with 0 and not with 1.
    m_loginPrompt->setChecked(TCommonApp::Instance()->GetAutoShowLogin() != 0);
    connect(m_autoLogin, &QCheckBox::stateChanged, this, &TSettingGeneralWidget::OnAutoLoginChanged);
    connect(m_autoRun, &QCheckBox::stateChanged, this, &TSettingGeneralWidget::OnAutoRunWhenDeviceConnectChanged);
    connect(m_loginPrompt, &QCheckBox::stateChanged, this, &TSettingGeneralWidget::OnAutoShowLoginChanged);
    connect(m_browse, &QPushButton::clicked, this, &TSettingGeneralWidget::OnDownloadDirBrowserClicked);
    connect(TLoginManager::Instance(), &TLoginManager::LoginStatusChanged, this,
            &TSettingGeneralWidget::OnLoginStatusChanged);
    connect(&m_timer, &QTimer::timeout, this, &TSettingGeneralWidget::OnCheckDeviceMonitor);
    // The monitor check starts with the first show: a section never shown asks nothing.
    OnLoginStatusChanged(TLoginManager::Instance()->GetLoginStatus());
}

QCheckBox* TSettingGeneralWidget::AddBox(const QString& text)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QStringLiteral("CommonCheckBox"));
    layout()->addWidget(box);
    return box;
}

void TSettingGeneralWidget::AddLanguageRow()
{
    QHBoxLayout* row = NewRow();
    row->addWidget(NewLabel(tr("Language:"), QStringLiteral("CommonLabel"), this));
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("CommonComboBox"));
    m_language->setFixedSize(200, 30);
    // The combo box takes ownership of the view.
    m_language->setView(new QListView(m_language));
    row->addWidget(m_language);
    row->addWidget(NewLabel(tr("(Effect after restart program)"), QStringLiteral("CommonLabel"), this));
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void TSettingGeneralWidget::AddFolderRows()
{
    auto* main = static_cast<QVBoxLayout*>(layout());
    main->addWidget(NewLabel(tr("Local storage directory:"), QStringLiteral("CommonLabel"), this));
    main->addSpacing(-5);
    QHBoxLayout* row = NewRow();
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("CommonLineEdit"));
    m_folder->setReadOnly(true);
    m_folder->setFixedSize(300, 30);
    m_browse = new QPushButton(tr("Browse"), this);
    m_browse->setObjectName(QStringLiteral("CommonButton"));
    m_browse->setFixedSize(60, 30);
    row->addWidget(m_folder);
    row->addWidget(m_browse);
    main->addLayout(row);
}

// Each entry shows the first string of the pair and carries the second as item data. Items must
// keep the order of the table, because OnLanguageChanged hands back only the position.
void TSettingGeneralWidget::FillLanguages()
{
    QList<QPair<QString, QString>> table;
    QString uiCode;
    const int index = TCommonApp::Instance()->GetLanguage(table, uiCode);
    for (const auto& row : qAsConst(table))
        m_language->addItem(row.first, row.second);
    m_language->setCurrentIndex(index);
}

void TSettingGeneralWidget::OnAutoLoginChanged(int state)
{
    TLoginManager::Instance()->SetAutoLogin(state != Qt::Unchecked);
}

// Stops the polling first, so that no tick resets the box while the entry is being changed. The
// outcome is not looked at here; OnCheckDeviceMonitor shows it at the next tick. start(1000) also
// replaces the interval of 500 until the next show, and a hidden section leaves the restart to
// showEvent.
void TSettingGeneralWidget::OnAutoRunWhenDeviceConnectChanged(int state)
{
    m_timer.stop();
    if (state == Qt::Checked)
        InstallDeviceMonitorElevated();
    else
        UninstallDeviceMonitorElevated();
    if (isVisible())
        m_timer.start(1000);
}

void TSettingGeneralWidget::OnAutoShowLoginChanged(int state)
{
    TCommonApp::Instance()->SetAutoShowLogin(state);
}

// Only the two account states enable the box. In any other state it is greyed out but keeps its
// last tick, as the stored flag is read for an account only.
void TSettingGeneralWidget::OnLoginStatusChanged(ELoginStatus status)
{
    const bool account = status == LoginAccount || status == LoginAccountPen;
    m_autoLogin->setEnabled(account);
    m_autoLogin->setToolTip(account ? QString() : tr("Please Login first"));
    if (account) {
        // Showing the stored flag is no change of it.
        const QSignalBlocker blocker(m_autoLogin);
        m_autoLogin->setChecked(TLoginManager::Instance()->GetCurrentUser().autoLogin);
    }
}

void TSettingGeneralWidget::OnLanguageChanged(int index)
{
    TCommonApp::Instance()->SetLanguage(index);
}

// Ticked only if the entry is installed and the monitor runs, so an installed entry with a stopped
// monitor shows as off. Without the blocker, a correction made here would start an elevated
// install or uninstall.
void TSettingGeneralWidget::OnCheckDeviceMonitor()
{
    const QSignalBlocker blocker(m_autoRun);
    m_autoRun->setChecked(IsDeviceMonitorInstalled() && IsDeviceMonitorRunning());
}

void TSettingGeneralWidget::OnDownloadDirBrowserClicked()
{
    QStringList history = TCommonApp::Instance()->GetDownloadHistoryDir();
    const QString answer = QFileDialog::getExistingDirectory(
        this, tr("Select local storage directory"), m_folder->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // An empty answer means the dialog was cancelled, and nothing has been changed up to here.
    if (answer.isEmpty())
        return;
    // On Windows "D:/Pens" becomes "D:\Pens\", while a root such as "D:/" already ends in a
    // separator and gets no second one.
    QString folder = QDir::toNativeSeparators(answer);
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    m_folder->setText(folder);
    TCommonApp::Instance()->SetDownloadDir(folder);
    TLibraryManagerNew::Instance()->AddDownloadDir(folder);
    // The earlier folders come cleaned, without the closing separator.
    if (!history.contains(QDir::cleanPath(folder))) {
        history.append(folder);
        TCommonApp::Instance()->SetDownloadHistoryDir(history);
    }
    // Sent last, so receivers that ask for the download folder find the new one already set.
    emit TSignalBridgeManager::Instance()->CurrentDownloadDirChanged(folder);
}

// Restarts the polling at 500 ms and reads the login status afresh. A section that is merely
// scrolled out of view still counts as visible, so its checks go on.
void TSettingGeneralWidget::showEvent(QShowEvent* event)
{
    TQssWidget::showEvent(event);
    m_timer.start(500);
    OnLoginStatusChanged(TLoginManager::Instance()->GetLoginStatus());
}

void TSettingGeneralWidget::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    TQssWidget::hideEvent(event);
}
