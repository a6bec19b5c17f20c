/*
 * Shows media in a stack of plug-ins and steps through a play list. Items come from the manager's
 * signals, as a list or singly; a format key picks the plug-in, and PlayOn brings it to the front
 * and starts it. m_nextIndex, the position after the current item, is shared by the exchange
 * timer, the finish and failure slots and the close slot, and so decides whether anything follows.
 * Plug-in results go both to this page and to the manager. The candidates that arrive with
 * OnSetInfo supply the readable title and fill the version area.
 */
#include "player/TPlayerWidget.h"

#include "player/TFileVersionWidget.h"
#include "player/TPlayItemWidget.h"
#include "player/TPlayerManager.h"
#include "player/TPlayerStackedWidget.h"
#include "player/TZavAutioPlayerWidget.h"
#include "player/TZavFlashPlayerWidget.h"
#include "player/TZavImageViewerWidget.h"
#include "player/TZavTextViewerWidget.h"
#include "player/TZavVideoPlayerWidget.h"
#include "widgets/THLineWidget.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// How long an item stays, or how long after its end the next one comes.
constexpr int kExchangeMs = 3000;
// The plug-ins in the page's order.
const PlayerPluginCategory kPlugInOrder[] = {PPC_Audio, PPC_Video, PPC_Image, PPC_Pdf, PPC_Text, PPC_Flash};

// Queued signals can carry these types only once they are registered by name, which matters
// because the manager does its work on another thread. The array's initialisers do the registering
// during static initialisation; the constructor mentions it just to mark it as used.
const int kMetaTypes[] = {qRegisterMetaType<TZavCode>("TZavCode"),
                          qRegisterMetaType<QList<TZavFileInfo>>("QList<TZavFileInfo>"),
                          qRegisterMetaType<QList<TPlayerInfo>>("QList<TPlayerInfo>"),
                          qRegisterMetaType<THotAreaPageNode>("THotAreaPageNode")};

QLabel* FixedSpace(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedWidth(30);
    return label;
}

// The key a URL is matched by: everything after the first dot of its last path element.
QString SuffixKey(const QString& url)
{
    // QUrl::path drops a query, and lower case makes the match independent of spelling:
    // "/a/clip.tar.GZ?x=1" gives "tar.gz". A name without a dot gives an empty key.
    return QFileInfo(QUrl(url).path()).completeSuffix().toLower();
}

} // namespace

TPlayerWidget::TPlayerWidget(QWidget* parent, TPlayerManager* manager, TPlugInFactory factory)
    : TStackedChildWidget(parent), m_manager(manager ? manager : TPlayerManager::Instance())
{
    (void)kMetaTypes;
    setObjectName(QStringLiteral("TPlayerWidget"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
    m_exchangeTimer.setInterval(kExchangeMs);
    m_exchangeTimer.setSingleShot(false);
    m_titleBar = BuildTitleBar();
    // Under the title, only while there is something to say.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("PlayerNoticeLabel"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("QLabel#PlayerNoticeLabel{color:#b03a2e;padding:4px 0px;}"));
    m_notice->hide();
    m_leftSpace = FixedSpace(this);
    m_rightSpace = FixedSpace(this);
    m_stack = new TPlayerStackedWidget(this);
    m_stack->hide();
    // The stack must exist by now: the plug-ins are made as its children and AddPlugin connects
    // their screen signals to it.
    CreatePlugins(factory ? factory : TPlugInFactory(&TPlayerWidget::DefaultPlugIn));
    auto* playerArea = new QHBoxLayout;
    playerArea->setContentsMargins(0, 0, 0, 0);
    playerArea->addWidget(m_leftSpace);
    playerArea->addWidget(m_stack);
    playerArea->addWidget(m_rightSpace);
    m_versionArea = BuildVersionArea();
    m_switchButton = new QPushButton(this);
    m_switchButton->setFixedHeight(10);
    m_switchButton->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 0, 30, 15);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_notice);
    layout->addLayout(playerArea);
    layout->addWidget(m_versionArea);
    layout->addWidget(m_switchButton);
    connect(m_switchButton, &QPushButton::clicked, this, &TPlayerWidget::OnChanageWidget);
    ConnectManager();
    connect(this, &TPlayerWidget::SigFullScreen, this, &TPlayerWidget::OnFullScreen);
    connect(&m_exchangeTimer, &QTimer::timeout, this, &TPlayerWidget::OnAutoExchangePlayObject);
}

TPlayerWidget::~TPlayerWidget() = default;

QWidget* TPlayerWidget::BuildTitleBar()
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(50);
    auto* layout = new QVBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("CommonTitleLabel"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    layout->addWidget(m_title);
    layout->addSpacing(10);
    layout->addWidget(new THLineWidget(bar));
    layout->addSpacing(5);
    return bar;
}

QWidget* TPlayerWidget::BuildVersionArea()
{
    auto* area = new QWidget(this);
    area->setFixedHeight(180);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* caption = new QLabel(tr("Version choice"), area);
    caption->setObjectName(QStringLiteral("CommonTitleLabel"));
    caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    layout->addWidget(caption);
    layout->addSpacing(10);
    layout->addWidget(new THLineWidget(area));
    layout->addSpacing(8);
    m_versions = new TFileVersionWidget(area);
    layout->addWidget(m_versions);
    return area;
}

// Makes the plug-in as a child of the stack, which then owns it. A null result is allowed:
// CreatePlugins leaves that category without an entry.
TPlayItemWidget* TPlayerWidget::DefaultPlugIn(PlayerPluginCategory category, QStackedWidget* stack)
{
    switch (category) {
    case PPC_Audio:
        return new TZavAutioPlayerWidget(stack);
    case PPC_Video:
        return new TZavVideoPlayerWidget(stack);
    case PPC_Image:
        return new TZavImageViewerWidget(stack);
    case PPC_Text:
        return new TZavTextViewerWidget(stack);
    case PPC_Flash:
        return new TZavFlashPlayerWidget(stack);
    default:
        // The PDF viewer is not part of the program yet.
        return nullptr;
    }
}

void TPlayerWidget::CreatePlugins(const TPlugInFactory& factory)
{
    for (PlayerPluginCategory category : kPlugInOrder) {
        if (TPlayItemWidget* plugIn = factory(category, m_stack))
            AddPlugin(plugIn, category);
    }
    // Pages are added in the order of m_plugIns, so both follow kPlugInOrder. That order also
    // settles a format claimed by two plug-ins, as EntryForKey takes the first match.
    for (const TPlugInEntry& entry : qAsConst(m_plugIns))
        m_stack->addWidget(entry.plugIn);
    m_stackIndex = 0;
    if (m_stack->count() > 0)
        m_stack->setCurrentIndex(0);
}

// Wires a plug-in to the stack, the page and the manager. Finish and Failed move the play list on
// here, report the result to the manager and are passed on as its SigPlayMediaFinish. Shown
// reaches the manager's OnPlayMediaFinish alone, so an item that is merely on display does not
// advance the list.
void TPlayerWidget::AddPlugin(TPlayItemWidget* plugIn, PlayerPluginCategory category)
{
    TPlugInEntry entry;
    entry.plugIn = plugIn;
    entry.category = category;
    connect(plugIn, &TPlayItemWidget::NormalScreen, m_stack, &TPlayerStackedWidget::LeaveFullScreen);
    connect(plugIn, &TPlayItemWidget::FullScreen, m_stack, &TPlayerStackedWidget::EnterFullScreen);
    connect(plugIn, &TPlayItemWidget::Finish, this, &TPlayerWidget::OnFinish);
    connect(plugIn, &TPlayItemWidget::Finish, m_manager, &TPlayerManager::OnPlayMediaFinish);
    connect(plugIn, &TPlayItemWidget::Finish, m_manager, &TPlayerManager::SigPlayMediaFinish);
    connect(plugIn, &TPlayItemWidget::Failed, this, &TPlayerWidget::OnFailed);
    connect(plugIn, &TPlayItemWidget::Failed, m_manager, &TPlayerManager::OnPlayMediaFailed);
    connect(plugIn, &TPlayItemWidget::Failed, m_manager, &TPlayerManager::SigPlayMediaFinish);
    connect(plugIn, &TPlayItemWidget::Shown, m_manager, &TPlayerManager::OnPlayMediaFinish);
    // The formats are read once, here; a plug-in that changes them later is still matched by this
    // copy.
    entry.formats = plugIn->SupportedFormats();
    m_plugIns.append(entry);
}

void TPlayerWidget::ConnectManager()
{
    using TSevenArgs = void (TPlayerManager::*)(QString, QString, qlonglong, QString, bool, THotAreaPageNode, QString);
    // SigPlayUrl is overloaded, so the cast has to name the form meant. The shorter forms are not
    // connected to this slot.
    connect(m_manager, static_cast<TSevenArgs>(&TPlayerManager::SigPlayUrl), this, &TPlayerWidget::OnPlayFormat);
    connect(m_manager, &TPlayerManager::SigPlayListUrl, this, &TPlayerWidget::OnPlayFormats);
    connect(m_manager, &TPlayerManager::SigCloseAll, this, &TPlayerWidget::OnCloseAll);
    connect(m_manager, &TPlayerManager::SigSetInfo, this, &TPlayerWidget::OnSetInfo);
    connect(this, &TPlayerWidget::SigWidgetChanged, m_manager, &TPlayerManager::SigWidgetChanged);
}

void TPlayerWidget::Load(const QUrl& url)
{
    // The base class loads first, so SigWidgetChanged, which ConnectManager relays through the
    // manager, goes out after that step.
    TStackedChildWidget::Load(url);
    emit SigWidgetChanged();
}

void TPlayerWidget::Enter()
{
    if (TPlayItemWidget* plugIn = CurrentPlugIn())
        plugIn->SetPlaying(true);
}

void TPlayerWidget::Leave()
{
    if (TPlayItemWidget* plugIn = CurrentPlugIn())
        plugIn->SetPlaying(false);
}

void TPlayerWidget::closeEvent(QCloseEvent* event)
{
    if (TPlayItemWidget* plugIn = CurrentPlugIn())
        plugIn->Stop();
    TStackedChildWidget::closeEvent(event);
}

int TPlayerWidget::EntryForKey(const QString& key) const
{
    for (int i = 0; i < m_plugIns.size(); ++i) {
        if (m_plugIns.at(i).formats.contains(key))
            return i;
    }
    return -1;
}

// Starts an item on the plug-in at index, which must be a valid position in m_plugIns; callers
// turn away the -1 of EntryForKey first.
void TPlayerWidget::PlayOn(int index, const TPlayerInfo& item)
{
    const TPlugInEntry& entry = m_plugIns.at(index);
    m_stack->SetFullScreenAllowed(entry.category != PPC_Video);
    if (entry.category == PPC_Audio) {
        // The audio plug-in is reused from item to item, so an item without a hot area must hide
        // the one left by its predecessor.
        if (item.bIsHotArea)
            entry.plugIn->ShowHotArea(item.HotAreaPageNode, item.zavcode);
        else
            entry.plugIn->HideHotArea();
    }
    m_stack->setCurrentWidget(entry.plugIn);
    // The old notice is cleared before Play, so a failure text reported while Play runs is not
    // wiped out.
    ShowNotice(QString());
    entry.plugIn->Play(item.url, item.size);
    m_current = index;
}

void TPlayerWidget::OnPlayFormats(QList<TPlayerInfo> lstInfo)
{
    m_exchangeTimer.stop();
    // An empty list ends the automatic exchange but leaves the current media and the old list as
    // they are.
    if (lstInfo.isEmpty())
        return;
    if (TPlayItemWidget* plugIn = CurrentPlugIn())
        plugIn->Stop();
    m_playList = lstInfo;
    m_nextIndex = 0;
    OnAutoExchangePlayObject();
}

void TPlayerWidget::OnAutoExchangePlayObject()
{
    // m_nextIndex already counts the item on show. With three images, the first appears at once
    // and the index becomes 1; the ticks at 3 and 6 seconds show the others, and the tick at 9
    // seconds finds 3 >= 3, logs finish[3] and stops the timer.
    if (m_nextIndex >= m_playList.size()) {
        LogFinish();
        m_exchangeTimer.stop();
        return;
    }
    const TPlayerInfo item = m_playList.at(m_nextIndex++);
    qDebug() << "TPlayerWidget::OnAutoExchangePlayObject" << item.url;
    m_stack->show();
    ShowTitle(item.zavFileName);
    const int index = EntryForKey(SuffixKey(item.url));
    if (index < 0)
        return;
    PlayOn(index, item);
    const PlayerPluginCategory category = m_plugIns.at(index).category;
    // Images, text and Flash give way after a fixed time. Audio and video run to their own end and
    // go on through OnFinish, so the timer must not cut them short. A single item needs no timer
    // and stays on show.
    if (m_playList.size() > 1 && category != PPC_Audio && category != PPC_Video)
        m_exchangeTimer.start();
    else
        m_exchangeTimer.stop();
}

void TPlayerWidget::OnFinish()
{
    qDebug() << "Rec finish-=-=-=-==-=-=-=-=-=-=-=-=-=-===-=-=-=-=-=";
    // With items left, the next one comes a full 3000 ms after this end, since start() also
    // restarts a running timer. For two audio items, the first end finds 1 < 2 and starts the
    // timer; the second finds 2 < 2 false and closes the list.
    if (m_nextIndex < m_playList.size()) {
        m_exchangeTimer.start();
        return;
    }
    LogFinish();
    m_exchangeTimer.stop();
}

void TPlayerWidget::OnFailed(const QString& text)
{
    qWarning() << "TPlayerWidget::OnFailed" << m_nextIndex << text;
    if (!text.isEmpty())
        ShowNotice(text);
    // A failed item counts as finished, so one bad item does not hold up the rest of the list. The
    // notice stays until PlayOn clears it for the next item.
    OnFinish();
}

void TPlayerWidget::ShowNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

void TPlayerWidget::LogFinish() const
{
    qDebug().noquote() << QStringLiteral("finish[%1]").arg(m_nextIndex);
}

// Plays a single item, matched by the given format instead of the URL's suffix. The current
// plug-in is stopped before the lookup, so an unknown format still ends what was playing.
void TPlayerWidget::OnPlayFormat(QString url, QString format, qlonglong size, QString zavFileName, bool bIsHotArea,
                                 THotAreaPageNode HotAreaPageNode, QString zavcode)
{
    m_stack->show();
    ShowTitle(zavFileName);
    if (TPlayItemWidget* plugIn = CurrentPlugIn())
        plugIn->Stop();
    const int index = EntryForKey(format.toLower());
    if (index < 0)
        return;
    TPlayerInfo item;
    item.url = url;
    item.format = format;
    item.size = size;
    item.zavFileName = zavFileName;
    item.bIsHotArea = bIsHotArea;
    item.HotAreaPageNode = HotAreaPageNode;
    item.zavcode = zavcode;
    PlayOn(index, item);
}

void TPlayerWidget::OnPlay(QString url, PlayerPluginCategory Etype)
{
    m_stack->show();
    for (const TPlugInEntry& entry : qAsConst(m_plugIns)) {
        if (entry.category == Etype) {
            m_stack->setCurrentWidget(entry.plugIn);
            // The caller names a category and no size, so 0 is passed.
            entry.plugIn->Play(url, 0);
            return;
        }
    }
    qDebug() << "TPlayerWidget::OnPlay"
             << "unknown play type [" << int(Etype) << "]";
}

void TPlayerWidget::OnCloseAll()
{
    m_exchangeTimer.stop();
    // The index goes to the end before the plug-ins are stopped, so a Finish or Failed that
    // follows cannot start the next item: with three items it becomes 3, and OnFinish finds 3 < 3
    // false.
    m_nextIndex = m_playList.size();
    for (const TPlugInEntry& entry : qAsConst(m_plugIns))
        entry.plugIn->Stop();
}

void TPlayerWidget::OnSetInfo(QList<TZavFileInfo> lisZavFile, TZavCode code)
{
    m_candidates = lisZavFile;
    // Candidates may come after an item's title was set, so the title is worked out again from the
    // file name kept in m_titleFile.
    ShowTitle(m_titleFile);
    m_versions->SetInfo(lisZavFile, code);
}

QString TPlayerWidget::Title() const
{
    return m_title->text();
}

// Prefers the goods name of the first candidate whose file name, cut at its first dot, equals
// zavFileName: "song.v2.dat" matches "song". Candidates without a goods name are passed over, and
// with no match the file name itself is shown.
void TPlayerWidget::ShowTitle(const QString& zavFileName)
{
    m_titleFile = zavFileName;
    QString title = zavFileName;
    for (const TZavFileInfo& candidate : qAsConst(m_candidates)) {
        const QString base = QFileInfo(candidate.localPart.filePath).fileName().section(QLatin1Char('.'), 0, 0);
        if (!zavFileName.isEmpty() && base == zavFileName && !candidate.goodsPart.name.isEmpty()) {
            title = candidate.goodsPart.name;
            break;
        }
    }
    m_title->setText(title);
}

void TPlayerWidget::OnChanageWidget()
{
    // The index holds the page to show next and equals the count after the last page, so it wraps
    // here before use: three pages come up as 0, 1, 2, 0.
    if (m_stackIndex >= m_stack->count())
        m_stackIndex = 0;
    if (m_stack->count() == 0)
        return;
    m_stack->setCurrentIndex(m_stackIndex);
    ++m_stackIndex;
}

void TPlayerWidget::OnFullScreen()
{
    m_fullScreen = 1;
    setWindowFlags(Qt::Window);
    m_titleBar->hide();
    m_versionArea->hide();
    m_leftSpace->hide();
    m_rightSpace->hide();
    // setWindowFlags has hidden the page, and it comes back as a full-screen window 100 ms later,
    // from the event loop. With this as the timer's context, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(100, this, &QWidget::showFullScreen);
}

void TPlayerWidget::OnNormalScreen()
{
    m_fullScreen = 0;
    setWindowFlags(Qt::SubWindow);
    // The change of flags hides the page here too, so showNormal is needed to bring it back as
    // well as to leave the full-screen state.
    showNormal();
    m_titleBar->show();
    m_versionArea->show();
    m_leftSpace->show();
    m_rightSpace->show();
}
