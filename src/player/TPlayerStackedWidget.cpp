/*
 * Switches the stack between its place in the page and a frameless window covering the screen
 * under the mouse pointer, by double click, Escape or a direct call. Both changes go through
 * setWindowFlags, which hides the widget, so a show call has to follow. The constructor and the
 * destructor also clear loose files out of the temp folder.
 */
#include "player/TPlayerStackedWidget.h"

#include "app/TCommonApp.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

TPlayerStackedWidget::TPlayerStackedWidget(QWidget* parent) : QStackedWidget(parent)
{
    EmptyTempFolder();
}

TPlayerStackedWidget::~TPlayerStackedWidget()
{
    EmptyTempFolder();
}

void TPlayerStackedWidget::EmptyTempFolder()
{
    const QString temp = TCommonApp::Instance()->GetTempDir();
    if (temp.isEmpty() || !QFileInfo(temp).isDir())
        return;
    // QDir::System brings in links whose target is gone, which a plain file filter would pass over
    // on Unix.
    const QFileInfoList entries = QDir(temp).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                                           | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link goes itself, never what it points at; folders and their contents stay.
        if (entry.isSymLink() || (entry.isFile() && !entry.isDir()))
            QFile::remove(entry.absoluteFilePath());
    }
}

void TPlayerStackedWidget::EnterFullScreen()
{
    m_fullScreen = true;
    QScreen* target = QGuiApplication::screenAt(QCursor::pos());
    if (!target)
        target = screen();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The window is placed on the target screen before it is shown, then sized to that screen's
    // full geometry, panels included.
    if (target)
        move(target->geometry().topLeft());
    show();
    if (target)
        setGeometry(target->geometry());
}

void TPlayerStackedWidget::LeaveFullScreen()
{
    m_fullScreen = false;
    setWindowFlags(Qt::SubWindow);
    showNormal();
}

void TPlayerStackedWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_fullScreenAllowed) {
        if (m_fullScreen)
            LeaveFullScreen();
        else
            EnterFullScreen();
    }
    QStackedWidget::mouseDoubleClickEvent(event);
}

void TPlayerStackedWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_fullScreenAllowed)
        LeaveFullScreen();
    QStackedWidget::keyPressEvent(event);
}
