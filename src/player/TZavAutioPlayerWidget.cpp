/*
 * Plays audio through a TMediaPlayerHost and shows one of three pictures in a stack: the start
 * animation, the stop still or the hot area page. Play hands the address to the host; state
 * changes come back through OnReceiveMsg to OnPlayStateChanged, which switches the picture and
 * emits the end and failure signals. While m_hotAreaShown is set, neither of them replaces the hot
 * area page. The control bar lies over the pictures outside the layout, so it is placed by hand on
 * each resize, and playback events and mouse activity bring it back.
 */
#include "player/TZavAutioPlayerWidget.h"

#include "libplayer/IMediaPlayer.h"
#include "player/PlayerResources.h"
#include "player/TAutioControlWidget.h"
#include "player/THotAreaWidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

namespace {

constexpr int kPictureWidth = 386;
constexpr int kPictureHeight = 374;
constexpr int kBarHeight = 40;
constexpr int kBarSeconds = 5;

// A page holding one fixed-size picture label in its middle.
QLabel* AddPictureLabel(QWidget* page, const QString& name)
{
    auto* label = new QLabel(page);
    label->setObjectName(name);
    label->setFixedSize(kPictureWidth, kPictureHeight);
    // A page of 800 x 600 puts the label at (207, 113). Once the layout is active it takes over
    // and centres the fixed-size label in its cell.
    label->move((page->width() - kPictureWidth) / 2, (page->height() - kPictureHeight) / 2);
    auto* layout = new QHBoxLayout(page);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    return label;
}

// The number that the last count characters of a code stand for; false when they are no number.
bool TailNumber(const QString& zavcode, int count, uint* number)
{
    // A code shorter than count is taken whole, so "42" gives 42 for five characters as well. A
    // letter in the tail or an empty code makes the conversion fail.
    bool ok = false;
    *number = zavcode.right(count).toUInt(&ok);
    return ok;
}

} // namespace

TZavAutioPlayerWidget::TZavAutioPlayerWidget(QStackedWidget* parent)
    : TPlayItemWidget(parent), m_skin(TViewerSkin::PlayerSkin())
{
    setObjectName(QStringLiteral("TZavAutioPlayerWidget"));
    // The bar comes back on mouse moves, and without tracking Qt reports these only while a button
    // is held. The picture stack covers this widget, so it needs tracking as well.
    setMouseTracking(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    CreateStartPage();
    CreateStopPage();
    m_hotArea = new THotAreaWidget(this);
    m_pictures = new QStackedWidget(this);
    m_pictures->addWidget(m_startPage);
    m_pictures->addWidget(m_stopPage);
    m_pictures->addWidget(m_hotArea);
    m_pictures->setContentsMargins(0, 0, 0, 0);
    m_pictures->setCurrentWidget(m_startPage);
    m_pictures->setMouseTracking(true);
    // Created after the picture stack, which places it above the stack among the children. It has
    // to exist before the player, which is given it.
    m_controlBar = new TAutioControlWidget(this);
    // The slot is passed as a string, so the compiler does not notice when OnReceiveMsg is
    // renamed; the two have to be changed together.
    m_player = new TMediaPlayerHost(this, m_controlBar, 0, "OnReceiveMsg");
    m_controlBar->setFixedHeight(kBarHeight);
    m_controlBar->setWindowFlags(m_controlBar->windowFlags() | Qt::WindowStaysOnTopHint);
    PlaceControlBar();
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pictures);
    // The packs have to be registered before ApplyTo, which builds the style sheet from them.
    m_skin.RegisterResources();
    m_skin.ApplyTo(this);
}

TZavAutioPlayerWidget::~TZavAutioPlayerWidget()
{
    // The player goes while the control bar it was given still exists; the child widgets are
    // destroyed later, by the base class.
    delete m_player;
}

void TZavAutioPlayerWidget::CreateStartPage()
{
    m_startPage = new QWidget(this);
    m_startPage->setObjectName(QStringLiteral("mpAudioStartWidget"));
    m_startLabel = AddPictureLabel(m_startPage, QStringLiteral("AudioStart"));
    // Has to come before the first ":/images/" path is used, here and in CreateStopPage.
    InitPlayerResources();
    auto* movie = new QMovie(QStringLiteral(":/images/audio_play_start.gif"), QByteArray(), m_startPage);
    m_startLabel->setMovie(movie);
    movie->start();
}

void TZavAutioPlayerWidget::CreateStopPage()
{
    m_stopPage = new QWidget(this);
    m_stopPage->setObjectName(QStringLiteral("mpAudioStopWidget"));
    m_stopLabel = AddPictureLabel(m_stopPage, QStringLiteral("AudioStop"));
    // Relies on CreateStartPage having run before, since the resources are initialised there.
    m_stopLabel->setPixmap(QPixmap(QStringLiteral(":/images/audio_play_stop.png")));
}

void TZavAutioPlayerWidget::PlaceControlBar()
{
    // In the plug-in's own coordinates: the bar is its child.
    const QRect area = rect();
    m_controlBar->setFixedWidth(area.width());
    // In an area 600 high the 40 high bar starts at 600 - 1 - 40 = 559 and covers rows 559 to 598,
    // which leaves the last row free.
    m_controlBar->move(QPoint(area.left(), area.top() + area.height() - 1 - m_controlBar->height()));
}

QStringList TZavAutioPlayerWidget::SupportedFormats()
{
    return {QStringLiteral("wav"),  QStringLiteral("mp3"),  QStringLiteral("au"),  QStringLiteral("aiff"),
            QStringLiteral("mpeg"), QStringLiteral("amr"),  QStringLiteral("vqf"), QStringLiteral("ogg"),
            QStringLiteral("wma"),  QStringLiteral("rtsp"), QStringLiteral("ape"), QStringLiteral("flac")};
}

bool TZavAutioPlayerWidget::Play(const QString& url, qint64 size)
{
    // Stopping first keeps the previous item from reporting its end, and so from raising Finish,
    // once the new one has begun.
    Stop();
    const bool taken = m_player->Play(url, size);
    // A printed page that is already on show stays there while its audio plays.
    if (!m_hotAreaShown)
        m_pictures->setCurrentWidget(m_startPage);
    m_hotArea->StartShowHotArea();
    m_controlBar->ShowWidget(kBarSeconds);
    return taken;
}

void TZavAutioPlayerWidget::TogglePlay()
{
    m_player->TogglePlay();
}

bool TZavAutioPlayerWidget::Stop()
{
    m_player->Stop();
    return true;
}

int TZavAutioPlayerWidget::GetType()
{
    return 0;
}

// For a code ending in 10123 the areas with code 10123 are wanted; only when there are none are
// those with code 123 tried. Areas that share the code are merged into one result with all their
// paths. When nothing matches, a default-constructed area is returned.
THotArea TZavAutioPlayerWidget::MatchHotAreas(const THotAreaPageNode& node, const QString& zavcode)
{
    THotArea matched;
    for (int digits : {5, 3}) {
        uint number = 0;
        // A tail that is no number ends only this attempt: "1A123" fails with five characters and
        // still matches 123 with three.
        if (!TailNumber(zavcode, digits, &number))
            continue;
        bool found = false;
        for (const THotArea& area : node.hotAreas) {
            // Negative codes are sorted out before the cast, which would turn -1 into 4294967295.
            if (area.code < 0 || uint(area.code) != number)
                continue;
            found = true;
            matched.code = area.code;
            matched.paths += area.paths;
        }
        if (found)
            break;
    }
    return matched;
}

void TZavAutioPlayerWidget::ShowHotArea(const THotAreaPageNode& node, const QString& zavcode)
{
    const THotArea area = MatchHotAreas(node, zavcode);
    // Set even when no area matched: the page image is then shown with the default area.
    m_hotAreaShown = true;
    m_pictures->setCurrentWidget(m_hotArea);
    m_hotArea->SetHotAreaPage(area, node.pageImage);
}

void TZavAutioPlayerWidget::HideHotArea()
{
    // The stack is not switched here; the next Play or state change brings the start or stop page
    // back.
    m_hotAreaShown = false;
    m_hotArea->ClearHotArea();
}

void TZavAutioPlayerWidget::Reserved(int /*a*/, int /*b*/, int /*c*/, int /*d*/, int /*e*/) {}

bool TZavAutioPlayerWidget::IsPaused()
{
    return m_paused;
}

void TZavAutioPlayerWidget::SetPlaying(bool play)
{
    m_player->SetPlaying(play);
}

QWidget* TZavAutioPlayerWidget::CurrentPicture() const
{
    return m_pictures->currentWidget();
}

void TZavAutioPlayerWidget::OnReceiveMsg(int nMsgType, QVariant data, int ntype)
{
    // Only messages of type 0 are meant for this widget; the rest are dropped.
    if (ntype != 0)
        return;
    if (nMsgType == ENT_Screen_Mode_Change) {
        const int mode = data.toInt();
        // Modes other than 0 and 1 change nothing. The signal goes out before the window state
        // changes.
        if (mode == 0) {
            emit Normal();
            showNormal();
        } else if (mode == 1) {
            emit FullScreen();
            showMaximized();
        }
    } else if (nMsgType == ENT_Play_State_Change) {
        OnPlayStateChanged(data);
    }
}

void TZavAutioPlayerWidget::OnPlayStateChanged(const QVariant& data)
{
    qDebug() << "TZavAutioPlayerWidget::OnReceiveMsg" << __LINE__ << "ENT_Play_State_Change:" << 3;
    // State 2 is the end of the media. It is compared as a QVariant, like the failure state, so
    // the value is never converted first.
    const bool ended = data == QVariant(2);
    const bool failed = data == QVariant(kPlayStateFailed);
    // Under a hot area the picture, m_paused and SigStop are left alone, while Finish and Failed
    // below are still sent.
    if (!m_hotAreaShown) {
        // State 0, the end and a failure all count as stopped; any other state counts as playing.
        if (data == QVariant(0) || ended || failed) {
            m_paused = true;
            m_pictures->setCurrentWidget(m_stopPage);
            emit SigStop();
        } else {
            m_paused = false;
            m_pictures->setCurrentWidget(m_startPage);
        }
    }
    // Sent after the picture is set: a slot that calls Play at once gets its start page, and
    // nothing below puts the stop page back over it.
    if (ended)
        emit TPlayItemWidget::Finish();
    if (failed)
        emit Failed(CannotPlayText());
    m_controlBar->ShowWidget(kBarSeconds);
    qDebug() << "ENT_Play_State_Change:" << data;
}

void TZavAutioPlayerWidget::OnClose()
{
    m_player->StopPlayer();
}

void TZavAutioPlayerWidget::OnPause()
{
    OnClose();
}

void TZavAutioPlayerWidget::OnSetButtonState(bool preEnable, bool nextEnable)
{
    m_player->SetButtonState(preEnable, nextEnable);
}

void TZavAutioPlayerWidget::resizeEvent(QResizeEvent* event)
{
    // The widget already has its new size when this event arrives, so rect() is current.
    PlaceControlBar();
    TPlayItemWidget::resizeEvent(event);
}

void TZavAutioPlayerWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_controlBar->ShowWidget(kBarSeconds);
    TPlayItemWidget::mouseMoveEvent(event);
}

void TZavAutioPlayerWidget::enterEvent(QEvent* event)
{
    // A pointer that comes in and then rests may send no move, so entering shows the bar by
    // itself.
    m_controlBar->ShowWidget(kBarSeconds);
    TPlayItemWidget::enterEvent(event);
}
