/*
 * Fills a fixed window with one styled child; 1254 by 766 is 1220 by 732 plus 17 pixels on each
 * side.
 */
#include "widgets/TShadowWidget.h"

#include <QVBoxLayout>

TShadowWidget::TShadowWidget(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setFixedSize(1254, 766);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* shadow = new QWidget(this);
    shadow->setObjectName(QStringLiteral("ShadowWidget"));
    layout->addWidget(shadow);
}
