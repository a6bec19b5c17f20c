#pragma once

#include "widgets/TQssWidget.h"

// One-pixel horizontal rule; the style sheet gives "CommonLineWidget" its colour.
class THLineWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit THLineWidget(QWidget* parent = nullptr);
};
