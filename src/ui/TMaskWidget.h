#pragma once

#include "widgets/TQssWidget.h"

// One tile of the mask the main window lays around an open dialog; the style sheet gives it its
// colour through the object name "MaskWidget".
class TMaskWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TMaskWidget(QWidget* parent = nullptr);
};
