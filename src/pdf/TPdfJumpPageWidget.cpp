/*
 * Builds the page navigation row and turns clicks and typed numbers into page requests. Every
 * request runs through GoToIndex, which clamps it and emits StepToPage. The row itself is not
 * refreshed by that: the receiver is expected to answer with SetCurrentPage, which updates the
 * number and the buttons and emits nothing, so the two do not loop.
 */
#include "pdf/TPdfJumpPageWidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>

namespace {
QPushButton* MakePageButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(26, 26);
    // A click leaves the keyboard focus where it was, for instance in the page edit.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

TPdfJumpPageWidget::TPdfJumpPageWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TPdfJumpPageWidget"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    previousButton = MakePageButton(this, "ButtonPrePage");
    previousButton->setEnabled(false);
    nextButton = MakePageButton(this, "ButtonNextPage");
    pageEdit = new QLineEdit(this);
    pageEdit->setObjectName(QStringLiteral("LineEditIndexPage"));
    pageEdit->setFixedSize(50, 26);
    pageEdit->setAlignment(Qt::AlignCenter);
    // At most nine digits are accepted, so the number fits an int when Return converts it.
    pageEdit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^[1-9][0-9]{1,8}$"), Qt::CaseSensitive), pageEdit));
    // The text is a placeholder until SetPageCount replaces it.
    totalLabel = new QLabel(QStringLiteral("/ 310"), this);
    totalLabel->setObjectName(QStringLiteral("TotalPageLbl"));
    totalLabel->setFixedSize(35, 26);
    totalLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* spacer = new QLabel(this);
    spacer->setObjectName(QStringLiteral("SpacerLine"));
    spacer->setFixedSize(2, 40);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(0);
    layout->addWidget(previousButton);
    layout->addSpacing(10);
    layout->addWidget(nextButton);
    layout->addSpacing(10);
    layout->addWidget(pageEdit);
    layout->addSpacing(8);
    layout->addWidget(totalLabel);
    layout->addSpacing(10);
    layout->addWidget(spacer);
    connect(previousButton, &QPushButton::clicked, this, &TPdfJumpPageWidget::PreviousPage);
    connect(nextButton, &QPushButton::clicked, this, &TPdfJumpPageWidget::NextPage);
}

// On the first page of a one-page book next stays enabled, as the page count alone decides.
void TPdfJumpPageWidget::SetCurrentPage(int index)
{
    currentPage = index;
    previousButton->setEnabled(index != 0);
    nextButton->setEnabled(index == 0 || index + 1 != pageCount);
    // Without a page count the edit is left as it is.
    if (pageCount >= 1)
        pageEdit->setText(QString::number(index + 1));
}

// Call this before SetCurrentPage, which needs the count for the next button and the number.
void TPdfJumpPageWidget::SetPageCount(int count)
{
    pageCount = count;
    totalLabel->setText(count > 0 ? QStringLiteral("/%1").arg(count) : QString());
}

void TPdfJumpPageWidget::Reset()
{
    pageEdit->clear();
    totalLabel->clear();
    pageCount = 0;
    currentPage = 0;
}

void TPdfJumpPageWidget::GoToIndex(int index)
{
    // Also keeps qBound from getting an upper limit below its lower one.
    if (pageCount <= 0)
        return;
    // Indexes start at 0: with 310 pages, 500 becomes 309 and -1 becomes 0. The signal is sent
    // even if the page does not change.
    currentPage = qBound(0, index, pageCount - 1);
    emit StepToPage(currentPage);
}

void TPdfJumpPageWidget::FirstPage()
{
    GoToIndex(0);
}

void TPdfJumpPageWidget::LastPage()
{
    GoToIndex(pageCount - 1);
}

void TPdfJumpPageWidget::PreviousPage()
{
    GoToIndex(currentPage - 1);
}

void TPdfJumpPageWidget::NextPage()
{
    GoToIndex(currentPage + 1);
}

// The page edit leaves Return and Enter to this widget.
void TPdfJumpPageWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The typed number starts at 1. An empty edit converts to 0, gives -1 and is clamped to
        // the first page.
        GoToIndex(pageEdit->text().toInt() - 1);
        return;
    }
    QWidget::keyPressEvent(event);
}
