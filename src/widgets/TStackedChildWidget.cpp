/*
 * Supplies defaults for pages without history or hooks; Load stores the URL before emitting, so a
 * slot that calls GetUrl already gets the new address.
 */
#include "widgets/TStackedChildWidget.h"

TStackedChildWidget::TStackedChildWidget(QWidget* parent) : TQssWidget(parent) {}

bool TStackedChildWidget::CanGoBack()
{
    return false;
}

bool TStackedChildWidget::CanGoForward()
{
    return false;
}

void TStackedChildWidget::GoBack() {}

void TStackedChildWidget::GoForward() {}

void TStackedChildWidget::Load(const QUrl& newUrl)
{
    url = newUrl;
    emit UrlChanged(url);
}

void TStackedChildWidget::Stop() {}

void TStackedChildWidget::Enter() {}

void TStackedChildWidget::Leave() {}

void TStackedChildWidget::Close() {}
