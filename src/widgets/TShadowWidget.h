#pragma once

#include <QWidget>

// Transparent frameless tool window, 17 pixels larger than the main window's minimum size on
// every side, that carries the main window's drop shadow ("ShadowWidget" in the style sheet).
// The main window shows it at its own position minus 17 in x and y and raises itself above it.
class TShadowWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TShadowWidget(QWidget* parent = nullptr);
};
