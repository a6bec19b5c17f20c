/*
 * Sets the object name by which the style sheet colours a mask tile.
 */
#include "ui/TMaskWidget.h"

TMaskWidget::TMaskWidget(QWidget* parent) : TQssWidget(parent)
{
    setObjectName(QStringLiteral("MaskWidget"));
}
