/*
 * A styled widget held at one pixel high, its width left free.
 */
#include "widgets/THLineWidget.h"

THLineWidget::THLineWidget(QWidget* parent) : TQssWidget(parent)
{
    setObjectName(QStringLiteral("CommonLineWidget"));
    setFixedHeight(1);
}
