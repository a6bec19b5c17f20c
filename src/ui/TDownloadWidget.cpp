/*
 * Puts the three download stages into tabs, gives the tabs one width that fits the longest
 * caption, and picks the tab to open with.
 */
#include "ui/TDownloadWidget.h"

#include "library/TZavDownloadManager.h"
#include "ui/TDownloadFinishedWidget.h"
#include "ui/TDownloadingWidget.h"
#include "ui/TReadyDownWidget.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

TDownloadWidget::TDownloadWidget(QWidget* parent)
    : TStackedChildWidget(parent), m_tabs(new QTabWidget(this)), m_ready(new TReadyDownWidget(this)),
      m_downloading(new TDownloadingWidget(this)), m_finished(new TDownloadFinishedWidget(this))
{
    m_tabs->setObjectName(QStringLiteral("DownloadWidgetTab"));
    const QStringList texts{tr("Awaiting Download"), tr("Downloading"), tr("Downloaded")};
    m_tabs->addTab(m_ready, texts.at(0));
    m_tabs->addTab(m_downloading, texts.at(1));
    m_tabs->addTab(m_finished, texts.at(2));
    QFont font;
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    // The width is at least 80 and is measured with a 16 pixel font: if the widest text takes 96,
    // each tab gets 96 + 5 = 101.
    int width = 80;
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text));
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab{width:%1px;}").arg(width + 5));
    m_tabs->tabBar()->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(30, 5, 30, 15);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    // Checked once, at construction: if there are tasks, the Downloading tab at index 1 opens
    // first; otherwise the first tab stays current.
    if (TZavDownloadManager::Instance()->GetTaskCount() > 0)
        m_tabs->setCurrentIndex(1);
}
