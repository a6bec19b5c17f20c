/*
 * Shows one message as a strip with a text and a link, and reports when the user dismisses it. The
 * constructor builds both labels from its own copy of the message. From then on a click on the
 * link goes to OnLinkActivated, which checks the address before the desktop opens it, while a left
 * release on the strip closes it and emits Close.
 */
#include "ui/TMessageItemWidget.h"

#include "platform/DesktopOpen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

TMessageItemWidget::TMessageItemWidget(const TMessageInfo& info, QWidget* parent)
    : TQssWidget(parent), m_info(info), m_text(new QLabel(info.text, this)), m_link(new QLabel(this))
{
    setObjectName(QStringLiteral("NormalMessageWidget"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(20);
    m_text->setTextFormat(Qt::PlainText);
    // The link is escaped into the markup and opened by the program, http(s) only.
    m_link->setTextFormat(Qt::RichText);
    // With this on, QLabel would open the address itself and not emit linkActivated, so the scheme
    // check would be bypassed.
    m_link->setOpenExternalLinks(false);
    m_link->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(info.detailUrl.toString().toHtmlEscaped(), tr("show detail")));
    connect(m_link, &QLabel::linkActivated, this, &TMessageItemWidget::OnLinkActivated);
    // A message without details offers none.
    m_link->setHidden(info.detailUrl.isEmpty());
    layout->addWidget(m_text);
    layout->addWidget(m_link);
}

void TMessageItemWidget::OnLinkActivated(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    // A relative link has an empty scheme and is refused here, as is "http:" without a host.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        qInfo() << "TMessageItemWidget::OnLinkActivated"
                << "refused: not an http(s) address";
        return;
    }
    if (!platform::OpenWithDesktop(url.toString(QUrl::FullyEncoded).toStdString()))
        qWarning() << "TMessageItemWidget::OnLinkActivated"
                   << "no desktop opener";
}

void TMessageItemWidget::mouseReleaseEvent(QMouseEvent* event)
{
    TQssWidget::mouseReleaseEvent(event);
    // A press dragged out of the strip before release leaves it open.
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos()))
        return;
    close();
    emit Close();
}

void TMessageItemWidget::enterEvent(QEvent* event)
{
    qDebug() << "TMessageItemWidget::enterEvent" << m_info.text;
    TQssWidget::enterEvent(event);
}
