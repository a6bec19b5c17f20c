/*
 * Lets style sheet rules reach plain widgets, by painting through the style and by polishing again
 * after a change of name.
 */
#include "widgets/TQssWidget.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TQssWidget::TQssWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void TQssWidget::ApplyObjectName(QWidget* widget, const QString& name)
{
    widget->setObjectName(name);
    Repolish(widget);
}

void TQssWidget::Repolish(QWidget* widget)
{
    // Removing the old polish first makes the style match its rules afresh.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void TQssWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
