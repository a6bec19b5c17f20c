/*
 * Borrows a web view's page for the lifetime of one window. The constructor moves the page into
 * its own view and hides the source window; the destructor gives the page back and restores
 * geometry and scroll position. Destroying the object is thus what ends full screen, and the
 * source view has to outlive it. Escape only asks the page to leave full screen.
 */
#include "web/TFullScreenWindow.h"

#include <QAction>
#include <QResizeEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

TFullScreenWindow::TFullScreenWindow(QWebEngineView* sourceView, QWidget* parent)
    : QWidget(parent), m_sourceView(sourceView), m_fullScreenView(new QWebEngineView(this)),
      m_savedGeometry(sourceView->window()->geometry())
{
    auto* exitAction = new QAction(this);
    exitAction->setShortcut(Qt::Key_Escape);
    connect(exitAction, &QAction::triggered, m_fullScreenView,
            [this]() { m_fullScreenView->triggerPageAction(QWebEnginePage::ExitFullScreen); });
    addAction(exitAction);
    // Saved before the page moves, since the new size can change the scroll position.
    m_scrollPosition = m_sourceView->page()->scrollPosition();
    m_fullScreenView->setPage(m_sourceView->page());
    m_fullScreenView->setContextMenuPolicy(Qt::NoContextMenu);
    setGeometry(m_savedGeometry);
    showFullScreen();
    m_sourceView->window()->hide();
}

TFullScreenWindow::~TFullScreenWindow()
{
    // The page has to go back before m_fullScreenView, a child of this window, is destroyed by the
    // base class.
    m_sourceView->setPage(m_fullScreenView->page());
    m_sourceView->window()->setGeometry(m_savedGeometry);
    m_sourceView->window()->show();
    m_sourceView->page()->runJavaScript(ScrollScript(m_scrollPosition));
    hide();
}

QString TFullScreenWindow::ScrollScript(const QPointF& position)
{
    // The position (10.7, 250.2) gives "window.scrollTo(10, 250);".
    return QStringLiteral("window.scrollTo(%1, %2);")
        .arg(static_cast<int>(position.x()))
        .arg(static_cast<int>(position.y()));
}

void TFullScreenWindow::resizeEvent(QResizeEvent* event)
{
    m_fullScreenView->setGeometry(0, 0, event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}
