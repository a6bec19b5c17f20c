/*
 * Asks Qt for the primary screen's size, giving an empty QSize when no QGuiApplication or no
 * screen exists.
 */
#include "platform/qt/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {
QSize PrimaryScreenSize()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QSize();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}
} // namespace platform
