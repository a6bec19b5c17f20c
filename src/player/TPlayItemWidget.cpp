#include "player/TPlayItemWidget.h"

TPlayItemWidget::TPlayItemWidget(QStackedWidget* parent) : QWidget(parent), m_home(parent)
{
    setObjectName(QStringLiteral("TPlayItemWidget"));
}

bool TPlayItemWidget::Stop()
{
    return true;
}

int TPlayItemWidget::GetType()
{
    return 0;
}

void TPlayItemWidget::ShowHotArea(const THotAreaPageNode& /*node*/, const QString& /*zavcode*/) {}

void TPlayItemWidget::HideHotArea() {}

void TPlayItemWidget::Reserved(int /*a*/, int /*b*/, int /*c*/, int /*d*/, int /*e*/) {}

bool TPlayItemWidget::IsPaused()
{
    return true;
}

void TPlayItemWidget::SetPlaying(bool /*play*/) {}

void TPlayItemWidget::OnNormalScreen()
{
    setWindowFlags(Qt::SubWindow);
    // A plug-in taken out of its stack (as a window of its own) is put back as a page of it.
    if (m_home && m_home->indexOf(this) < 0)
        m_home->addWidget(this);
    showNormal();
}

void TPlayItemWidget::OnFullScreen()
{
    showFullScreen();
}

QString TPlayItemWidget::CannotPlayText()
{
    return tr("This media file cannot be played: it is damaged or of a kind the player does not know.");
}
