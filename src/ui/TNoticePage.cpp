/*
 * Shows a single centred sentence that wraps to the width of the page; SetText replaces it and
 * Text reads it back.
 */
#include "ui/TNoticePage.h"

#include <QLabel>
#include <QVBoxLayout>

TNoticePage::TNoticePage(QWidget* parent) : TStackedChildWidget(parent)
{
    setObjectName(QStringLiteral("NoticePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("NoticeTextLbl"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    // Keeps markup in a text from being interpreted, so it appears literally.
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_text);
}

void TNoticePage::SetText(const QString& text)
{
    m_text->setText(text);
}

QString TNoticePage::Text() const
{
    return m_text->text();
}
