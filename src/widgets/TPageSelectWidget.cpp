/*
 * Shows a page bar and reports the current page. Fixed buttons stand for the first and last page,
 * a sliding window of buttons covers pages between them, and a field takes a typed number. Changes
 * to the page or the count end in Refresh, which rebuilds the row from those two values and emits
 * PageChanged. The public setters ignore values that are unchanged or out of range, so a listener
 * that passes the page back causes no loop. One slot receives the clicks and tells them apart by
 * sender().
 */
#include "widgets/TPageSelectWidget.h"

#include "widgets/TQssWidget.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const int kMaxPages = 999;
const int kRowHeight = 20;
}

TPageSelectWidget::TPageSelectWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageSelectWidget"));
    setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(15);
    layout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch();

    previousButton = AddPageButton(layout, tr("Prev"), 45);
    firstPageButton = AddPageButton(layout, QStringLiteral("1"), 25);
    leftEllipsis = AddLabel(layout, QStringLiteral("..."));
    leftEllipsis->setFixedSize(15, 15);
    for (int k = 0; k < kWindowSize; ++k)
        windowButtons[k] = AddPageButton(layout, QString::number(k + 1), 25);
    rightEllipsis = AddLabel(layout, QStringLiteral("..."));
    rightEllipsis->setFixedSize(15, 15);
    // The 9 is a placeholder, like the window's first numbers; Refresh writes the real ones.
    lastPageButton = AddPageButton(layout, QStringLiteral("9"), 25);
    nextButton = AddPageButton(layout, tr("Next"), 45);
    BuildGoControls(layout);
    layout->addStretch();

    // This already emits PageChanged, but no outside listener can be connected during
    // construction, so an owner has to take the starting page as given.
    Refresh();
    ConnectClicks();
}

QPushButton* TPageSelectWidget::AddPageButton(QHBoxLayout* layout, const QString& text, int width)
{
    auto* button = new QPushButton(text, this);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(width, kRowHeight);
    layout->addWidget(button);
    return button;
}

QLabel* TPageSelectWidget::AddLabel(QHBoxLayout* layout, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setFixedHeight(kRowHeight);
    layout->addWidget(label);
    return label;
}

void TPageSelectWidget::BuildGoControls(QHBoxLayout* layout)
{
    AddLabel(layout, tr("Go to Page"));
    // Negative spacing pulls the field closer to its label than the row's usual gap.
    layout->addSpacing(-10);
    pageField = new QLineEdit(this);
    pageField->setFixedSize(30, kRowHeight);
    pageField->setAlignment(Qt::AlignCenter);
    // The validator limits typing, yet an empty field or a 0 counts as unfinished input and can
    // stay there, so GoToTypedPage clamps as well.
    pageField->setValidator(new QIntValidator(1, kMaxPages, pageField));
    pageField->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(pageField);
    layout->addSpacing(-10);
    AddLabel(layout, tr(" "));
    layout->addSpacing(-5);
    goButton = new QPushButton(tr("Go"), this);
    goButton->setCursor(Qt::PointingHandCursor);
    goButton->setFixedSize(40, kRowHeight);
    layout->addWidget(goButton);
}

void TPageSelectWidget::ConnectClicks()
{
    QPushButton* const clickable[] = {previousButton, firstPageButton, lastPageButton, nextButton, goButton};
    for (QPushButton* button : clickable)
        connect(button, &QPushButton::clicked, this, &TPageSelectWidget::OnButtonsClicked);
    for (QPushButton* button : windowButtons)
        connect(button, &QPushButton::clicked, this, &TPageSelectWidget::OnButtonsClicked);
    // Return is signalled only for input the validator accepts, so an empty field does nothing
    // here, while the Go button still acts on it.
    connect(pageField, &QLineEdit::returnPressed, this, &TPageSelectWidget::OnButtonsClicked);
}

void TPageSelectWidget::SetPageCount(int count)
{
    // Refusing counts below 1 keeps the current page from being pulled down to 0.
    if (count == pageCount || count < 1 || count > kMaxPages)
        return;
    pageCount = count;
    // A shrinking count takes the page along: page 8 of 10 becomes page 5 when the count drops to
    // 5.
    currentPage = qMin(currentPage, pageCount);
    Refresh();
}

void TPageSelectWidget::SetCurrentPage(int page)
{
    if (page == currentPage || page < 1 || page > pageCount)
        return;
    SetCurrentAndRefresh(page);
}

void TPageSelectWidget::SetCurrentAndRefresh(int page)
{
    currentPage = page;
    Refresh();
}

void TPageSelectWidget::ResetRow()
{
    // Optional parts are hidden and unmarked first, so Refresh only shows and marks what the
    // present state needs. The first page button is never hidden.
    leftEllipsis->hide();
    rightEllipsis->hide();
    lastPageButton->hide();
    TQssWidget::ApplyObjectName(firstPageButton, QString());
    TQssWidget::ApplyObjectName(lastPageButton, QString());
    for (QPushButton* button : windowButtons) {
        button->hide();
        TQssWidget::ApplyObjectName(button, QString());
    }
}

void TPageSelectWidget::Refresh()
{
    const int n = pageCount;
    const int c = currentPage;
    ResetRow();
    previousButton->setEnabled(c != 1);
    nextButton->setEnabled(c != n);

    // The window holds pages start+1 .. start+5, centred on the current page where possible.
    int start = 1;
    // Past page 5 the window follows the current page: page 10 of 20 gives start 7 and pages 8 to
    // 12. Up to page 5 start stays 1, giving pages 2 to 6.
    if (c - 1 > 4)
        start = c - 3;
    // Near the end this overrides the step above, so that the window stops at n - 1: page 18 of 20
    // gives start 14 and pages 15 to 19. For short counts qMax keeps start at 1.
    if (n - c <= 4)
        start = qMax(n - 6, 1);
    // A single page is shown by the first page button alone.
    if (n > 1) {
        lastPageButton->setText(QString::number(n));
        lastPageButton->show();
    }
    // The first and last page have their own buttons, so at most n - 2 are left: 4 pages show 2
    // and 3, while 1 or 2 pages show none.
    const int shown = qBound(0, n - 2, kWindowSize);
    for (int k = 1; k <= shown; ++k) {
        QPushButton* button = windowButtons[k - 1];
        button->setText(QString::number(start + k));
        if (start + k == c)
            TQssWidget::ApplyObjectName(button, QStringLiteral("Checked"));
        button->show();
    }
    // An ellipsis stands only where pages are really skipped.
    leftEllipsis->setVisible(shown > 0 && start + 1 > 2);
    // On page 10 of 20 the window ends at 12, which is below 19, so the right ellipsis shows; with
    // 7 pages it ends at 6 and none is needed.
    rightEllipsis->setVisible(shown > 0 && start + shown < n - 1);
    if (c == 1)
        TQssWidget::ApplyObjectName(firstPageButton, QStringLiteral("Checked"));
    if (c == n)
        TQssWidget::ApplyObjectName(lastPageButton, QStringLiteral("Checked"));
    // Emitted on every refresh, so a new page count reports the page even when it stayed the same.
    emit PageChanged(c);
}

void TPageSelectWidget::OnButtonsClicked()
{
    QObject* from = sender();
    if (from == previousButton) {
        if (currentPage - 1 >= 1 && currentPage - 1 <= pageCount)
            SetCurrentAndRefresh(currentPage - 1);
    } else if (from == firstPageButton) {
        if (currentPage != 1 && pageCount >= 1)
            SetCurrentAndRefresh(1);
    } else if (from == lastPageButton) {
        SetCurrentPage(pageCount);
    } else if (from == nextButton) {
        // On the last page this asks for one page too many, which SetCurrentPage ignores.
        SetCurrentPage(currentPage + 1);
    } else if (from == goButton || from == pageField) {
        GoToTypedPage();
    } else {
        // A window button stands for the number it displays. Refresh rewrites those numbers while
        // the loop is running, but only one button can equal the sender, so a click moves once.
        for (QPushButton* button : windowButtons) {
            const int page = button->text().toInt();
            if (from == button && page >= 1 && page <= pageCount && page != currentPage)
                SetCurrentAndRefresh(page);
        }
    }
}

void TPageSelectWidget::GoToTypedPage()
{
    // Text that is no number reads as 0 and becomes page 1; 500 with 20 pages becomes 20. The
    // field then shows the page really used.
    const int page = qBound(1, pageField->text().toInt(), pageCount);
    pageField->setText(QString::number(page));
    SetCurrentPage(page);
}
