/*
 * Filters the events of the whole application for the Show of a widget named MessageBoxDialog and
 * clicks one of its buttons from a zero timer. What the box displayed is recorded just before the
 * click, so the same index in the texts, titles and button rows means the same box. A box without
 * a visible button of the wanted name is neither recorded nor closed.
 */
#include "tests/support/TMessageBoxWatchdog.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {
QString ShownButtons(QWidget* box)
{
    QList<QPushButton*> shown;
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
        if (button->isVisible() && !button->objectName().startsWith(QLatin1String("Dialog")))
            shown << button;
    }
    // The order of the children need not be that of the layout, so the screen position decides:
    // buttons at x 300 and 120 are listed as 120, 300.
    std::sort(shown.begin(), shown.end(), [](QPushButton* a, QPushButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList names;
    for (QPushButton* button : shown)
        names << button->objectName();
    return names.join(QLatin1Char(','));
}
} // namespace

TMessageBoxWatchdog::TMessageBoxWatchdog(const QString& buttonName, QObject* parent)
    : QObject(parent), buttonName(buttonName)
{
    qApp->installEventFilter(this);
}

TMessageBoxWatchdog::~TMessageBoxWatchdog()
{
    qApp->removeEventFilter(this);
}

// The click waits for the event loop, which inside a modal run is the box's own.
bool TMessageBoxWatchdog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()
        && watched->objectName() == QLatin1String("MessageBoxDialog")) {
        QPointer<QWidget> box(static_cast<QWidget*>(watched));
        // The guarded pointer turns null if the box is destroyed before the timer fires; with the
        // watchdog as context, the timer does not fire after the watchdog is gone.
        QTimer::singleShot(0, this, [this, box]() {
            if (box)
                Answer(box);
        });
    }
    return QObject::eventFilter(watched, event);
}

void TMessageBoxWatchdog::Answer(QWidget* box)
{
    auto* button = box->findChild<QPushButton*>(buttonName);
    if (!button || !button->isVisible())
        return;
    const auto* text = box->findChild<QLabel*>(QStringLiteral("CentralText"));
    const auto* title = box->findChild<QLabel*>(QStringLiteral("DialogTitle"));
    // A missing label adds an empty string, so the lists keep the same length.
    texts << (text ? text->text() : QString());
    titles << (title ? title->text() : QString());
    buttonRows << ShownButtons(box);
    button->click();
}
