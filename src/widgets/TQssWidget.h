#pragma once

#include <QWidget>

// Plain widget that paints the background, border and border image the application style
// sheet gives its object name; a bare QWidget subclass would ignore those rules.
// A subclass that paints calls TQssWidget::paintEvent first.
class TQssWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TQssWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Gives a widget a new object name and polishes it again, so the style sheet rules of the
    // new name take effect (how visual states are switched throughout the program).
    static void ApplyObjectName(QWidget* widget, const QString& name);
    static void Repolish(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
};
