/*
 * Builds a frameless dialog whose title bar, dragging and resizing replace the ones a window frame
 * would give. The constructor stacks the header bar over the central widget and wires the three
 * title buttons to OnMin, OnMax and OnClose. A left press that no child takes runs through
 * mousePressEvent to SystemHit, which combines IsInCaption and BorderHit, and the answer goes to
 * StartSystemFrameAction. SetSizeConstraint and SetHitTestEnabled decide which hits are given
 * away.
 */
#include "widgets/TPdfDialog.h"

#include "widgets/BorderHit.h"
#include "widgets/TDialogStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
QPushButton* MakeTitleButton(QWidget* parent, const char* name, const QString& tip)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tip);
    return button;
}
} // namespace

// BuildHeaderBar has to run before the layout and the connects below, because it creates headerBar
// and the three buttons they use.
TPdfDialog::TPdfDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TDialog"));
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    TDialogStyle::Apply(this);
    headerBar = BuildHeaderBar();
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("DialogCentralWidget"));
    centralWidget->setMinimumSize(60, 60);
    contentLayout = new QVBoxLayout(centralWidget);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(headerBar);
    mainLayout->addWidget(centralWidget);
    connect(minButton, &QPushButton::clicked, this, &TPdfDialog::OnMin);
    connect(maxButton, &QPushButton::clicked, this, &TPdfDialog::OnMax);
    connect(closeButton, &QPushButton::clicked, this, &TPdfDialog::OnClose);
}

// Creates the header and fills iconLabel, titleLabel and the button fields as a side effect. The
// icon and the minimise and maximise buttons start hidden, so a new dialog shows just its title
// and the close button until SetTitleButtons is called.
QWidget* TPdfDialog::BuildHeaderBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("DialogHeadbar"));
    bar->setFixedHeight(47);
    iconLabel = new QLabel(bar);
    iconLabel->setObjectName(QStringLiteral("DialogIcon"));
    iconLabel->setFixedSize(15, 20);
    iconLabel->hide();
    titleLabel = new QLabel(tr("Settings"), bar);
    titleLabel->setObjectName(QStringLiteral("DialogTitle"));
    titleLabel->setFixedWidth(30);
    minButton = MakeTitleButton(bar, "DialogMinButton", tr("min"));
    maxButton = MakeTitleButton(bar, "DialogMaxButton", tr("max"));
    closeButton = MakeTitleButton(bar, "DialogCloseButton", tr("close"));
    minButton->hide();
    maxButton->hide();
    auto* titleBox = new QHBoxLayout;
    titleBox->addSpacing(20);
    titleBox->addWidget(titleLabel);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(0);
    buttonRow->addWidget(minButton);
    buttonRow->addWidget(maxButton);
    buttonRow->addWidget(closeButton);
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(0);
    buttonColumn->addLayout(buttonRow);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(170);
    layout->addLayout(titleBox);
    layout->addStretch();
    layout->addLayout(buttonColumn);
    return bar;
}

void TPdfDialog::SetTitle(const QString& title)
{
    titleLabel->setText(title);
}

// Compares the whole value, not single bits: one hint shows one button and both hints together
// show both. 0, or a value with a further bit set, hides both.
void TPdfDialog::SetTitleButtons(int flags)
{
    const int both = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    minButton->setVisible(flags == both || flags == Qt::WindowMinimizeButtonHint);
    maxButton->setVisible(flags == both || flags == Qt::WindowMaximizeButtonHint);
}

void TPdfDialog::SetTitleButtonSize(int width, int height)
{
    for (QPushButton* button : {minButton, maxButton, closeButton})
        button->setFixedSize(width, height);
}

// Also ends dragging by the header, since IsInCaption is false while the bar is hidden.
void TPdfDialog::HideTitleBar()
{
    headerBar->hide();
}

void TPdfDialog::HideCloseButton()
{
    closeButton->hide();
}

void TPdfDialog::SetContentsMargins(int left, int top, int right, int bottom)
{
    mainLayout->setContentsMargins(left, top, right, bottom);
}

void TPdfDialog::SetHitTestEnabled(bool enabled)
{
    hitTestEnabled = enabled;
}

// Sets sizeAdjustable, which starts false, so SystemHit reports no borders until this is called
// with a constraint other than the fixed size.
bool TPdfDialog::SetSizeConstraint(QLayout::SizeConstraint constraint)
{
    mainLayout->setSizeConstraint(constraint);
    sizeAdjustable = constraint != QLayout::SetFixedSize;
    return sizeAdjustable;
}

bool TPdfDialog::IsInCaption(int x, int y) const
{
    const QPoint point(x, y);
    if (!headerBar->isVisible() || !headerBar->geometry().contains(point))
        return false;
    for (const QPushButton* button : {minButton, maxButton, closeButton}) {
        // The buttons sit inside the header bar, so their corners are mapped to dialog coordinates
        // before they are compared with the point.
        const QRect area(button->mapTo(this, QPoint(0, 0)), button->size());
        if (button->isVisible() && area.contains(point))
            return false;
    }
    return true;
}

int TPdfDialog::SystemHit(const QPoint& point) const
{
    if (isFullScreen() || isMaximized() || !hitTestEnabled)
        return HitNone;
    int hit = IsInCaption(point.x(), point.y()) ? HitCaption : HitNone;
    // A border hit replaces the caption. With a fixed size it then ends as HitNone, so a press on
    // the header's outermost edge does not drag the dialog.
    const int border = BorderHit(point, size(), borderWidth, 2 * borderWidth);
    if (border != HitNone)
        hit = border;
    if (hit == HitCaption || (hit != HitNone && sizeAdjustable))
        return hit;
    return HitNone;
}

void TPdfDialog::OnMin()
{
    showMinimized();
}

void TPdfDialog::OnMax()
{
    maximized = !maximized;
    // The property is set before the repolish because style sheet selectors on a property are
    // matched again only when the widget is polished.
    maxButton->setProperty("Restore", maximized);
    RepolishMaxButton();
    if (maximized) {
        maxButton->setToolTip(tr("restore"));
        showMaximized();
    } else {
        maxButton->setToolTip(tr("max"));
        showNormal();
    }
}

void TPdfDialog::OnClose()
{
    // Runs first, while the dialog is still open, so an override can still read its widgets.
    // Closing by Escape goes through QDialog::reject and does not pass here.
    BeforeClose();
    close();
}

void TPdfDialog::BeforeClose() {}

void TPdfDialog::RepolishMaxButton()
{
    maxButton->style()->unpolish(maxButton);
    maxButton->style()->polish(maxButton);
    maxButton->update();
}

void TPdfDialog::showEvent(QShowEvent* event)
{
    RepolishMaxButton();
    QDialog::showEvent(event);
}

// Presses that the header bar and the plain central widget leave to their parent arrive here.
void TPdfDialog::mousePressEvent(QMouseEvent* event)
{
    // isWindow is tested first because a dialog embedded in another widget is not dragged on its
    // own. When no system action starts, the press gets QDialog's usual handling.
    if (isWindow() && event->button() == Qt::LeftButton
        && StartSystemFrameAction(windowHandle(), SystemHit(event->pos()))) {
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}
