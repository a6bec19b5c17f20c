/*
 * Plays a Flash movie through a control that a factory supplies, and puts a message in its place
 * when that fails. PlayLocalFile first unloads the previous movie, makes the control if there is
 * none yet, then loads the file and shows either the control's view or the message. A refusal the
 * control signals later ends in the same message label.
 */
#include "player/TFlashPlayer.h"

#include "app/TCommonApp.h"

#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace {

std::unique_ptr<platform::IFlashControl> RuffleControl(QWidget* parent)
{
    // Ruffle runs in the web engine; where it may not start, there is no Flash player.
    if (!TCommonApp::Instance()->GetWebEngineRefusal().isEmpty())
        return nullptr;
    const QString folder = QDir(TCommonApp::Instance()->GetResourcesDir()).filePath(QStringLiteral("flash/ruffle"));
    return platform::CreateFlashControl(parent, folder);
}

} // namespace

// An empty factory is replaced here, so m_factory can be called without a check.
TFlashPlayer::TFlashPlayer(platform::TFlashControlFactory factory, QWidget* parent)
    : QWidget(parent), m_factory(factory ? std::move(factory) : platform::TFlashControlFactory(&RuffleControl))
{
    setObjectName(QStringLiteral("TFlashPlayer"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("FlashMessageLbl"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->hide();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_message);
}

// The control (and its view) goes before the widget's children.
TFlashPlayer::~TFlashPlayer() = default;

bool TFlashPlayer::IsPlaying() const
{
    return m_control && m_control->IsPlaying();
}

void TFlashPlayer::PlayLocalFile(const QString& path)
{
    qDebug() << "PlayLocalFile:" << path;
    // Unload also closes this widget and clears an old message; the show() at the end brings the
    // widget back.
    Unload();
    // The control is reused for later movies, so its signal is connected only once. If the factory
    // gave none, the next movie asks it again.
    if (!m_control) {
        m_control = m_factory(this);
        if (m_control)
            connect(m_control.get(), &platform::IFlashControl::Refused, this, &TFlashPlayer::OnRefused);
    }
    if (!m_control || !m_control->Load(path)) {
        setToolTip(tr("load ocx failed!!!!!"));
        ShowMessage(tr("This item needs a Flash player, which is not available."));
    } else if (QWidget* view = m_control->View()) {
        // A reused control may return a view that is already in the layout.
        if (m_layout->indexOf(view) < 0)
            m_layout->addWidget(view);
        view->show();
    }
    show();
}

void TFlashPlayer::Play()
{
    if (m_control)
        m_control->Play();
}

void TFlashPlayer::Stop()
{
    if (m_control)
        m_control->Stop();
}

void TFlashPlayer::Unload()
{
    if (m_control)
        m_control->Unload();
    m_message->hide();
    m_message->clear();
    close();
}

void TFlashPlayer::ShowMessage(const QString& text)
{
    // The view gives up its room in the layout to the message.
    if (m_control && m_control->View())
        m_control->View()->hide();
    m_message->setText(text);
    m_message->show();
}

QString TFlashPlayer::Message() const
{
    // isHidden() tells whether the label itself was hidden, so the text is also reported while the
    // player is off screen.
    return m_message->isHidden() ? QString() : m_message->text();
}

void TFlashPlayer::OnRefused()
{
    ShowMessage(tr("This Flash item cannot be played."));
}
