#pragma once

#include "widgets/TMainFrame.h"

// The text viewer's frameless frame: the viewers' common frame under the text viewer's name.
class TTextMainFrame : public TMainFrame
{
    Q_OBJECT
public:
    explicit TTextMainFrame(QWidget* parent = nullptr) : TMainFrame(parent) {}
};
