/*
 * Frameless dialog with its own title bar, an empty content area and a result that tells
 * accepting, rejecting and closing apart. The constructor builds the bar and the content layout,
 * then joins the dialog chain; ShowResult runs the dialog and returns the recorded result. accept,
 * reject and closeEvent each record their outcome only if none is set, so the first one stands.
 * Showing and hiding raise and lower the mask.
 */
#include "widgets/TDialog.h"

#include "widgets/TDialogChain.h"
#include "widgets/TDialogStyle.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const int kTitleHeight = 45;
}

TDialog::TDialog(const QString& title, bool isClosable, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::FramelessWindowHint), closable(isClosable)
{
    setObjectName(QStringLiteral("CommonDialog"));
    setMinimumSize(100, 100);
    TDialogStyle::Apply(this);

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(BuildTitleBar(title));

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("CommonDialogContentWidget"));
    contentLayout = new QVBoxLayout(content);
    mainLayout->addWidget(content);

    TDialogChain::Join(this);
}

QWidget* TDialog::BuildTitleBar(const QString& title)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("CommonDialogTitleWidget"));
    bar->setFixedHeight(kTitleHeight);
    titleLayout = new QHBoxLayout(bar);
    titleLayout->setContentsMargins(20, 0, 20, 0);

    auto* titleLabel = new QLabel(title, bar);
    titleLabel->setObjectName(QStringLiteral("CommonTitleLabel"));
    titleLayout->addWidget(titleLabel);
    titleLayout->addStretch(1);

    if (closable) {
        auto* closeButton = new QPushButton(bar);
        closeButton->setObjectName(QStringLiteral("CloseButton"));
        closeButton->setFixedSize(13, kTitleHeight);
        closeButton->setFocusPolicy(Qt::NoFocus);
        connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
        titleLayout->addWidget(closeButton);
    }
    return bar;
}

int TDialog::ShowResult()
{
    exec();
    // The dialog's own field, not exec's value, which cannot tell a close from a rejection.
    return result;
}

int TDialog::TitleHeight()
{
    return kTitleHeight;
}

void TDialog::OnEscape()
{
    // Without a close button Escape has no effect either.
    if (closable)
        close();
}

void TDialog::OnEnter() {}

void TDialog::accept()
{
    if (result == ResultNone)
        result = ResultAccepted;
    QDialog::accept();
}

void TDialog::reject()
{
    if (result == ResultNone)
        result = ResultRejected;
    QDialog::reject();
}

void TDialog::closeEvent(QCloseEvent* event)
{
    // QDialog::closeEvent calls reject() on a visible dialog, so the result must be set first:
    // reject then finds ResultClosed and leaves it.
    if (result == ResultNone)
        result = ResultClosed;
    QDialog::closeEvent(event);
}

void TDialog::keyPressEvent(QKeyEvent* event)
{
    const bool plainEnter = event->modifiers() == Qt::NoModifier
                            && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    // The keypad's Enter carries KeypadModifier and so fails the "no modifier" test above.
    // Shift+Return matches neither and does nothing.
    const bool keypadEnter = (event->modifiers() & Qt::KeypadModifier) && event->key() == Qt::Key_Enter;
    if (event->matches(QKeySequence::Cancel))
        OnEscape();
    else if (plainEnter || keypadEnter)
        OnEnter();
    // QDialog's own handling (Escape rejects, Enter presses the default button) must not run.
    event->ignore();
}

void TDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TDialogChain::ShowMask(this);
}

void TDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Tied to hiding instead of closing, so the mask goes after accept and reject too.
    TDialogChain::HideMask();
}
