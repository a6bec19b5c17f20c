/*
 * Assembles the main window and routes events between its parts: menu, navigation, page host, pen
 * and the application-wide signal hub. Links from the hub and the settings button end in
 * OnUrlReceived, and the page host's UrlChanged comes back to mark the navigation item. The window
 * has no system frame, so dragging, maximizing and the shadow, a separate top-level window that
 * must follow each move, are done here. The first show starts the delayed engine warm-up, and the
 * end of the update check starts the login. Closing runs an ordered sequence once, with event
 * loops inside it.
 */
#include "ui/TMainWindow.h"

#include "app/TAppMonitor.h"
#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "player/TEngineWarmUp.h"
#include "player/TPlayerManager.h"
#include "player/TZavCodeWidget.h"
#include "ui/TCenterWidget.h"
#include "ui/TMaskWidget.h"
#include "ui/TMenuWidget.h"
#include "ui/TMessageItemWidget.h"
#include "ui/TNavigationWidget.h"
#include "ui/TOfficePdfReader.h"
#include "ui/TVersionUpdateWidget.h"
#include "widgets/TMessageDialog.h"
#include "widgets/TQssWidget.h"
#include "widgets/TShadowWidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The values are the indexes into m_masks.
enum EMaskSide { kAbove = 0, kBelow, kLeft, kRight };
// How far the shadow's top left corner lies up and left of the window's: a window at (100, 100)
// has its shadow at (83, 83).
const QPoint kShadowOffset(17, 17);
const int kUsageFlushMs = 1500;
// After the first show: the window has painted and the start's own loads (the version check's
// TLS library) are done before the engine's libraries take the loader.
const int kEngineWarmUpMs = 500;
const int kDeviceUninitMs = 1500;
const int kStripHeight = 50;
const int kStripSlideMs = 200;

// True when at least one part occurs in the text; case counts.
bool Contains(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        if (text.contains(QLatin1String(part)))
            return true;
    }
    return false;
}
} // namespace

TMainWindow::TMainWindow(QWidget* parent) : QFrame(parent)
{
    TUserRecordManager::Instance()->SetStartupTime();
    setObjectName(QStringLiteral("MainWindow"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Tavelo"));
    BuildLayout();
    Connect();
    setMinimumSize(1220, 732);
    // The window filters its own events to notice when it is activated, see eventFilter.
    installEventFilter(this);
    NoteLastCrash();
    TAppMonitor::Instance()->UpLoadStartupTime();
    TLibraryManagerNew::Instance();
    TOfficePdfReader::Install();
}

TMainWindow::~TMainWindow()
{
    // The shadow has no parent, so nothing else deletes it. After a close sequence the pointer is
    // null and this does nothing.
    delete m_shadow;
}

// Nests the widgets: the code receiver fills the window, the update widget fills the receiver, and
// inside it the menu lies above a row of navigation and page host. The page host has the stretch
// and takes the extra width. The zero margins matter elsewhere: the mask and drag code rely on the
// main widget and the menu starting at the window's corner.
void TMainWindow::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The outer container is also the receiver of the pen's codes.
    m_mainWidget = new TZavCodeWidget(this);
    m_mainWidget->setObjectName(QStringLiteral("MainWidget"));
    layout->addWidget(m_mainWidget);
    auto* mainLayout = new QVBoxLayout(m_mainWidget);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    m_updateWidget = new TVersionUpdateWidget(m_mainWidget);
    mainLayout->addWidget(m_updateWidget);
    auto* updateLayout = new QVBoxLayout(m_updateWidget);
    updateLayout->setContentsMargins(0, 0, 0, 0);
    updateLayout->setSpacing(0);
    m_menu = new TMenuWidget(m_updateWidget);
    m_navigation = new TNavigationWidget(m_updateWidget);
    m_center = new TCenterWidget(m_updateWidget);
    updateLayout->addWidget(m_menu);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_navigation);
    row->addWidget(m_center, 1);
    updateLayout->addLayout(row, 1);
}

void TMainWindow::Connect()
{
    connect(m_updateWidget, &TVersionUpdateWidget::UpdateCheckFinished, this, &TMainWindow::OnUpdateCheckFinished);
    connect(m_menu, &TMenuWidget::GoBack, m_center, &TCenterWidget::GoBack);
    connect(m_menu, &TMenuWidget::GoForward, m_center, &TCenterWidget::GoForward);
    connect(m_menu, &TMenuWidget::Setting, this, &TMainWindow::OnSetting);
    connect(m_menu, &TMenuWidget::Min, this, &TMainWindow::OnMin);
    connect(m_menu, &TMenuWidget::SwitchMaximize, this, &TMainWindow::OnSwitchMaximize);
    connect(m_menu, &TMenuWidget::Close, this, &TMainWindow::OnClose);
    connect(m_menu, &TMenuWidget::Search, this, &TMainWindow::OnSearch);
    // ShowLoginDialog is overloaded; this picks the form without arguments.
    connect(m_navigation, &TNavigationWidget::RequestLogin, m_menu, QOverload<>::of(&TMenuWidget::ShowLoginDialog));
    connect(m_center, &TCenterWidget::UrlChanged, this, &TMainWindow::OnUrlChanged);
    connect(m_center, &TCenterWidget::JsRequested, m_menu, &TMenuWidget::OnJsRequested);
    connect(m_center, &TCenterWidget::JsRequested, m_navigation, &TNavigationWidget::OnJsRequested);
    connect(m_center, &TCenterWidget::GetFocus, this, &TMainWindow::OnActiveWindow);
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    connect(hub, &TSignalBridgeManager::ShowMask, this, &TMainWindow::OnShowMask);
    connect(hub, &TSignalBridgeManager::HideMask, this, &TMainWindow::OnHideMask);
    connect(hub, &TSignalBridgeManager::GoToUrl, this, &TMainWindow::OnUrlReceived);
    connect(hub, &TSignalBridgeManager::GoToOutsideUrl, this, &TMainWindow::OnOutsideUrlReceived);
    connect(TDeviceManager::Instance(), &TDeviceManager::DeviceServiceStopped, this,
            &TMainWindow::OnDeviceServiceStopped);
}

void TMainWindow::OnDeviceServiceStopped()
{
    TMessageInfo info;
    info.text = tr("The pen service stopped. Restart Tavelo to bring the pen back.");
    OnMessage(info);
}

// The previous run's instance folder is removed at a normal end; still there, that run crashed.
void TMainWindow::NoteLastCrash()
{
    TCommonApp* app = TCommonApp::Instance();
    const QString last = app->GetLastInstanceName();
    if (last.isEmpty())
        return;
    const QString dir = app->GetInstanceDir(last);
    if (!dir.isEmpty())
        qWarning() << "TMainWindow::TMainWindow"
                   << "app crashed last time dir=" << dir;
}

void TMainWindow::OnUrlReceived(QUrl url)
{
    qInfo().noquote() << "TMainWindow::OnUrlReceived" << url.toString() << url.scheme() << url.authority() << url.path()
                      << url.query();
    OnActiveWindow();
    m_center->GoToUrl(url);
}

void TMainWindow::OnOutsideUrlReceived(QUrl url)
{
    // The window comes forward first, so that the question appears over a visible window. A
    // declined link goes no further.
    OnActiveWindow();
    if (m_center->ConfirmOutsideUrl(url))
        OnUrlReceived(url);
}

void TMainWindow::OnActiveWindow()
{
    // Best effort: a window manager may refuse the focus.
    showNormal();
    raise();
    activateWindow();
}

void TMainWindow::OnMin()
{
    showMinimized();
}

// Maximizing is done by hand: the old geometry is saved, and the window takes the screen's
// available area, which leaves out task bars and docks. The second call restores the saved
// geometry.
void TMainWindow::OnSwitchMaximize()
{
    if (!m_maximized) {
        m_savedGeometry = normalGeometry();
        // The screen under the window's centre wins. A window 1220 wide at x 1500 has its centre
        // near x 2110, so beside a first screen 1920 wide it fills the second one. A centre
        // outside every screen gives null, hence the fallback.
        QScreen* screen = QGuiApplication::screenAt(m_savedGeometry.center());
        if (!screen)
            screen = this->screen();
        if (screen)
            setGeometry(screen->availableGeometry());
    } else if (!m_savedGeometry.isNull()) {
        setGeometry(m_savedGeometry);
    }
    m_maximized = !m_maximized;
}

void TMainWindow::OnClose()
{
    // Disconnected so that another click on the close button during the sequence's waits does not
    // start over here.
    disconnect(m_menu, &TMenuWidget::Close, this, &TMainWindow::OnClose);
    // Masks and shadow go at once, ahead of close(), because the sequence behind it may take a
    // while.
    OnHideMask();
    if (m_shadow)
        m_shadow->hide();
    close();
}

void TMainWindow::OnSearch(ESearchType type, QString text)
{
    TCommonApp* app = TCommonApp::Instance();
    QString page;
    if (type == ESearchGoods)
        page = app->GetGoodsSearchPage();
    else if (type == ESearchStore)
        page = app->GetShopSearchPage();
    else
        return;
    // The text is percent-encoded as UTF-8, so that characters with a meaning in a query stay part
    // of the name: "a&b" becomes "?name=a%26b" and not a second parameter.
    const QString url = page + QStringLiteral("?name=") + QString::fromLatin1(text.toUtf8().toPercentEncoding());
    qInfo() << "TMainWindow::OnSearch" << url;
    TSignalBridgeManager::Instance()->OpenWebPage(url);
}

// Slides the strip up from below the page host's bottom edge over 200 ms.
void TMainWindow::OnMessage(TMessageInfo info)
{
    qDebug() << "TMainWindow::OnMessage" << info.type << info.id << info.text << info.secondText << info.detailUrl;
    auto* strip = new TMessageItemWidget(info, m_mainWidget);
    strip->resize(m_center->width(), kStripHeight);
    const int startY = m_mainWidget->height();
    strip->move(m_navigation->width(), startY);
    strip->show();
    // Used as a clock and not as a trigger: nothing is connected to it, and the loop reads its
    // remaining time.
    QTimer slide;
    slide.setSingleShot(true);
    slide.start(kStripSlideMs);
    int rounds = 0;
    int offset = 0;
    // The nested loops below deliver other events too, and those may delete the strip; the guarded
    // pointer then turns null and ends the slide.
    QPointer<TMessageItemWidget> alive(strip);
    while (offset < kStripHeight && alive) {
        QEventLoop tick;
        // Each round waits about 4 ms in an event loop, so the window keeps painting and reacting
        // during the slide.
        QTimer::singleShot(4, &tick, &QEventLoop::quit);
        tick.exec();
        ++rounds;
        const int rem = slide.remainingTime();
        // The offset follows the elapsed time and not the number of rounds, so slow rounds make
        // bigger steps without lengthening the slide. With 120 ms left it is (200 - 120) * 50 /
        // 200 = 20 pixels. An expired timer reports -1, which gives the full 50 and ends the loop.
        offset = rem <= 0 ? kStripHeight : (kStripSlideMs - rem) * kStripHeight / kStripSlideMs;
        if (offset > 0 && alive)
            strip->move(strip->x(), startY - offset);
    }
    qDebug() << "TMainWindow::OnMessage"
             << "show message item used" << rounds << "loops";
    // The strip sends Close itself, so it is deleted later, once control is back in the event
    // loop, and not inside its own signal.
    if (alive)
        connect(strip, &TMessageItemWidget::Close, strip, &QObject::deleteLater, Qt::DirectConnection);
}

void TMainWindow::OnSetting()
{
    // Settings open through the same route as a link, so they pass the page host's handling as
    // well.
    OnUrlReceived(QUrl(QStringLiteral("tavelo://setting")));
}

void TMainWindow::OnUrlChanged(QUrl url)
{
    const QString text = url.toString();
    qInfo() << "TMainWindow::OnUrlChanged" << text;
    const bool onWebPage = m_center->CurrentPageName() == QLatin1String("url");
    const QString authority = url.authority();
    // Web addresses mark an item only while the page host shows its web page; otherwise the
    // present mark stays as it is.
    auto checkOnWebPage = [this, onWebPage](ENavigationItemType type) {
        if (onWebPage)
            m_navigation->SetChecked(type);
    };
    // The first match wins, so the order counts. "/user-center/shop-cart/submit-order" also
    // contains "/user-center/shop-cart" and must be tested as an order before the cart test is
    // reached. An address that matches nothing clears the marks.
    if (Contains(text, {"/goods-details", "/goods-index", "/goods-classify"}))
        checkOnWebPage(ENavStore);
    else if (Contains(text, {"/shops/"}))
        checkOnWebPage(ENavShops);
    else if (authority == QLatin1String("devicemgr"))
        m_navigation->SetChecked(ENavDevice);
    else if (authority == QLatin1String("downloadmgr"))
        m_navigation->SetChecked(ENavDownload);
    else if (Contains(text, {"/user-center/user-order", "/user-center/order-detail",
                             "/user-center/shop-cart/confirm-order-info", "/user-center/shop-cart/submit-order"}))
        checkOnWebPage(ENavOrder);
    else if (Contains(text, {"/user-center/user-message"}))
        checkOnWebPage(ENavMessage);
    else if (Contains(text, {"/user-center/shop-cart"}))
        checkOnWebPage(ENavCart);
    else
        m_navigation->UnCheckAll();
    if (text.contains(QLatin1String("http"), Qt::CaseInsensitive))
        m_menu->UpdateSettingButton();
}

TMaskWidget* TMainWindow::Mask(int side)
{
    // Created at first use and then kept, so repeated dialogs reuse the same four widgets.
    if (!m_masks[side])
        m_masks[side] = new TMaskWidget(this);
    return m_masks[side];
}

// Covers the window around a rectangle given in screen coordinates, using four strips that leave
// the rectangle free. In a main widget of 1220 x 732, a dialog of 370 x 314 at (400, 200) gets 200
// pixels masked above, 218 below from y 514, 400 to the left and 450 to the right from x 770. The
// left and right strips are as high as the dialog, so the strips do not overlap.
void TMainWindow::OnShowMask(QRect exceptionRect)
{
    const QRect r(exceptionRect.topLeft() - m_mainWidget->mapToGlobal(QPoint(0, 0)), exceptionRect.size());
    const int w = m_mainWidget->width();
    const int h = m_mainWidget->height();
    // A dialog beyond an edge leaves nothing to mask on that side.
    Mask(kAbove)->setGeometry(0, 0, w, qMax(0, r.y()));
    Mask(kBelow)->setGeometry(0, r.y() + r.height(), w, qMax(0, h - r.y() - r.height()));
    Mask(kLeft)->setGeometry(0, r.y(), qMax(0, r.x()), r.height());
    Mask(kRight)->setGeometry(r.x() + r.width(), r.y(), qMax(0, w - r.x() - r.width()), r.height());
    for (int side : {kAbove, kBelow, kLeft, kRight}) {
        // Raised each time, since widgets created after the masks would otherwise lie above them.
        m_masks[side]->raise();
        m_masks[side]->show();
    }
}

void TMainWindow::OnHideMask()
{
    for (int side : {kLeft, kAbove, kRight, kBelow}) {
        // A hide request may come before the first show, when no mask exists yet.
        if (m_masks[side])
            m_masks[side]->hide();
    }
}

void TMainWindow::OnUpdateCheckFinished()
{
    // The login waits for the update check, so its dialog does not compete with the check at the
    // start.
    m_menu->StartLogin();
}

void TMainWindow::ShowShadow()
{
    // Made without a parent, as a top-level window of its own. It therefore has to be shown,
    // moved, hidden and deleted explicitly.
    if (!m_shadow)
        m_shadow = new TShadowWidget();
    m_shadow->show();
    m_shadow->raise();
    m_shadow->move(pos() - kShadowOffset);
    // The window is raised after the shadow, which leaves the shadow directly behind it. In the
    // opposite order the shadow would cover the window.
    raise();
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Activation may bring the window forward without its shadow, so the pair is stacked again.
    // The event itself is passed on.
    if (watched == this && event->type() == QEvent::WindowActivate)
        ShowShadow();
    return QFrame::eventFilter(watched, event);
}

QString TMainWindow::WebEngineRefusalText(const QString& refusal)
{
    // A sentence a line, so that the message box need not be wider than the window.
    return tr("Web pages and Flash items are disabled:") + QLatin1Char('\n')
           + QString(refusal).replace(QLatin1String(". "), QLatin1String(".\n"));
}

TMessageDialog* TMainWindow::WebEngineRefusalDialog() const
{
    return m_refusalDialog;
}

void TMainWindow::showEvent(QShowEvent* event)
{
    ShowShadow();
    QFrame::showEvent(event);
    // The shadow returns with each show; what follows belongs to the first one and must not repeat
    // when the window is hidden and shown again.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The first Play then finds the engine loaded.
    m_engineWarmUp = std::make_unique<TEngineWarmUp>();
    // With the window as the timer's context, the call is dropped if the window is destroyed
    // within the delay.
    QTimer::singleShot(kEngineWarmUpMs, this, [this] { m_engineWarmUp->Start(); });
    // Not waited for: the window, the device link and the player work on meanwhile.
    const QString refusal = TCommonApp::Instance()->GetWebEngineRefusal();
    if (!refusal.isEmpty()) {
        m_refusalDialog = new TMessageDialog(WebEngineRefusalText(refusal), tr("Warning"), this);
        m_refusalDialog->setAttribute(Qt::WA_DeleteOnClose);
        m_refusalDialog->show();
    }
}

void TMainWindow::hideEvent(QHideEvent* event)
{
    // A separate window does not disappear with this one, so it is hidden here.
    if (m_shadow)
        m_shadow->hide();
    QFrame::hideEvent(event);
}

void TMainWindow::mousePressEvent(QMouseEvent* event)
{
    // A drag starts in the menu's area, and not while maximized, when moving would leave the saved
    // geometry and the flag out of step. Presses handled by the menu's own controls do not get
    // here.
    if (!m_maximized && QRect(0, 0, m_menu->width(), m_menu->height()).contains(event->pos())) {
        m_dragging = true;
        // The distance from the window's corner to the cursor, in screen coordinates. With the
        // window at (400, 300) and the cursor at (500, 310) it is (100, 10); a cursor at (520,
        // 330) then puts the window at (420, 320).
        m_dragOffset = event->globalPos() - pos();
    }
    QFrame::mousePressEvent(event);
}

void TMainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && event->buttons() == Qt::LeftButton) {
        move(event->globalPos() - m_dragOffset);
        if (m_shadow)
            m_shadow->move(pos() - kShadowOffset);
        // Measured again from where the window really is, in case the system did not place it
        // exactly as asked.
        m_dragOffset = event->globalPos() - pos();
    }
    QFrame::mouseMoveEvent(event);
}

void TMainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QFrame::mouseReleaseEvent(event);
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    // Close requests that come during the sequence's waits (window manager, a second click, a
    // second start) are ignored: every step runs once.
    if (m_close == EClose::Closing) {
        event->ignore();
        return;
    }
    if (m_close == EClose::Open) {
        // Set before the sequence starts, because its event loops can deliver another close event
        // while it runs. Once the state is Closed, a later close event goes straight to the base
        // class.
        m_close = EClose::Closing;
        RunCloseSequence();
        m_close = EClose::Closed;
    }
    QFrame::closeEvent(event);
}

// The order matters: the exit is announced and the usage records are flushed while everything
// still works, then the players close, then the pen service stops, and the pages go last.
void TMainWindow::RunCloseSequence()
{
    emit sgl_exit(QStringLiteral("exiting"));
    TAppMonitor::Instance()->UpLoadShutdownTime(0);
    FlushUsageRecords();
    TPlayerManager::Instance()->CloseAll();
    // Bounded; the shut-down of the process objects asks again and returns at once.
    TDeviceManager::Instance()->Uninit(kDeviceUninitMs);
    qInfo() << "TMainWindow::closeEvent"
            << "Uninit done";
    m_center->CloseAllPages();
    if (m_shadow) {
        m_shadow->close();
        delete m_shadow;
        // Cleared because hideEvent and the destructor, which run after this, still test or delete
        // the pointer.
        m_shadow = nullptr;
    }
}

// Waits until the records are reported as handled or 1500 ms have passed, whichever comes first,
// so a silent server cannot hold up the exit. The loop is the receiver of both connections, so a
// late signal or timer finds nothing to call once the method has returned. Other events are
// delivered during the wait, which is why closeEvent needs its Closing state.
void TMainWindow::FlushUsageRecords()
{
    QEventLoop loop;
    TUserRecordManager* records = TUserRecordManager::Instance();
    connect(records, &TUserRecordManager::SigDataCollectHandled, &loop, &QEventLoop::quit);
    records->RecordShutdown();
    QTimer::singleShot(kUsageFlushMs, &loop, &QEventLoop::quit);
    loop.exec();
}
