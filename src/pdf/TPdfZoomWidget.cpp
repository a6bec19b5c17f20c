/*
 * Turns the zoom and rotation controls into two signals, ChangeZoomParam and sigRotatePage. The
 * step buttons go through Choose, which moves the combo, and the combo's index change emits the
 * request; typed text waits for a timer and is clamped before it is sent. Percentages are what the
 * user sees, while the emitted factor also carries the screen's scale. The rotation lives outside
 * the instances, so it stays until ResetRotation is called.
 */
#include "pdf/TPdfZoomWidget.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegExpValidator>
#include <QScreen>

namespace {
// Must stay in ascending order, because the zoom out and zoom in searches stop at the first match.
// The entry at kRealSizeIndex has to be 1.0.
const double kSteps[TPdfZoomWidget::kStepCount] = {0.25, 0.5, 0.75, 1.0,  1.25, 1.5,  2.0, 3.0,
                                                   4.0,  6.0, 8.0,  12.0, 16.0, 32.0, 64.0};
int gRotation = 0;

QPushButton* MakeButton(QWidget* parent, const char* name, QSize size)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(size);
    // A click leaves the keyboard focus where it was, for example in the percentage edit.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QLabel* MakeSpacer(QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(QStringLiteral("SpacerLine"));
    line->setFixedSize(2, 40);
    return line;
}
} // namespace

TPdfZoomWidget::TPdfZoomWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TPdfZoomWidget"));
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A PDF point is 1/72 inch, so a screen of 96 dots per inch gives 96 / 72 = 1.333, and 100 %
    // is sent as 1.333. Without a screen the factor stays 1.0.
    screenFactor = screens.isEmpty() ? 1.0 : screens.first()->logicalDotsPerInchX() / 72.0;
    realSizeButton = MakeButton(this, "RealSizeBtn", QSize(80, 50));
    fitButton = MakeButton(this, "SuitablePageBtn", QSize(80, 50));
    rotateButton = MakeButton(this, "RotatePageBtn", QSize(80, 50));
    zoomOutButton = MakeButton(this, "ZoomOutBtn", QSize(26, 26));
    zoomInButton = MakeButton(this, "ZoomInBtn", QSize(26, 26));
    BuildCombo();
    BuildLayout();
    // Each keystroke restarts the timer, so a half-typed number is not applied until typing has
    // paused for kEditDelayMs.
    editTimer.setSingleShot(true);
    editTimer.setInterval(kEditDelayMs);
    connect(zoomOutButton, &QPushButton::clicked, this, &TPdfZoomWidget::OnZoomOutBtnClicked);
    connect(zoomInButton, &QPushButton::clicked, this, &TPdfZoomWidget::OnZoomInBtnClicked);
    connect(rotateButton, &QPushButton::clicked, this, &TPdfZoomWidget::OnRotatePage);
    connect(realSizeButton, &QPushButton::clicked, this, &TPdfZoomWidget::OnRealSizeBtnClicked);
    connect(fitButton, &QPushButton::clicked, this, &TPdfZoomWidget::OnSuitPageBtnClicked);
    // Connected after BuildCombo has chosen its first index, so building the widget sends no zoom
    // request.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TPdfZoomWidget::OnCurrentZoomParamChange);
    connect(&editTimer, &QTimer::timeout, this, &TPdfZoomWidget::OnZoomValueEditChanged);
    // textEdited reports only the user's typing. ShowPercent changes the text in code and so does
    // not start the timer again.
    connect(combo->lineEdit(), &QLineEdit::textEdited, &editTimer, QOverload<>::of(&QTimer::start));
}

void TPdfZoomWidget::BuildCombo()
{
    combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("PagePerCombo"));
    combo->setFixedSize(86, 26);
    combo->setEditable(true);
    combo->setView(new QListView(combo));
    combo->setMaxVisibleItems(kStepCount);
    // Enter must not add the typed text as an item, as the item indexes have to match those of
    // kSteps.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The default completer would fill in a listed step while a number is still being typed.
    combo->setCompleter(nullptr);
    for (int i = 0; i < kStepCount; ++i)
        combo->addItem(QStringLiteral("%1%").arg(StepPercent(i)), kSteps[i] * screenFactor);
    combo->setCurrentIndex(kRealSizeIndex);
    // Allows one to four digits and an optional '%'. A value such as 9999 gets through here and is
    // limited later in OnZoomValueEditChanged.
    combo->lineEdit()->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]{1,4}%?$"), Qt::CaseSensitive), combo));
}

void TPdfZoomWidget::BuildLayout()
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(realSizeButton);
    layout->addSpacing(0);
    layout->addWidget(MakeSpacer(this));
    layout->addSpacing(0);
    layout->addWidget(fitButton);
    layout->addSpacing(0);
    layout->addWidget(MakeSpacer(this));
    layout->addSpacing(0);
    layout->addWidget(rotateButton);
    layout->addSpacing(0);
    layout->addWidget(MakeSpacer(this));
    layout->addSpacing(10);
    layout->addWidget(zoomInButton);
    layout->addSpacing(10);
    layout->addWidget(zoomOutButton);
    layout->addSpacing(10);
    layout->addWidget(combo);
    layout->addSpacing(10);
    layout->addWidget(MakeSpacer(this));
}

double TPdfZoomWidget::StepFactor(int index)
{
    return kSteps[qBound(0, index, kStepCount - 1)];
}

int TPdfZoomWidget::StepPercent(int index)
{
    // The steps are quarters or whole numbers, so the product is exact and the cast cuts nothing
    // off: 0.25 gives 25 and 64.0 gives 6400.
    return int(StepFactor(index) * 100);
}

void TPdfZoomWidget::ResetRotation()
{
    gRotation = 0;
}

int TPdfZoomWidget::Rotation()
{
    return gRotation;
}

int TPdfZoomWidget::EditValue() const
{
    QString text = combo->currentText();
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    // An empty edit or a lone '%' gives 0, which callers treat as a value below the smallest step.
    return text.toInt();
}

void TPdfZoomWidget::ShowPercent(int percent)
{
    combo->setEditText(QStringLiteral("%1%").arg(percent));
}

void TPdfZoomWidget::OnCurrentZoomParamChange(int iIndex)
{
    emit ChangeZoomParam(TPdfZoomParam{combo->itemData(iIndex).toDouble(), 0});
}

void TPdfZoomWidget::OnZoomValueEditChanged()
{
    // Limits the typed value to 25 to 6400. With a screen factor of 1.333, "150%" is sent as 2.0,
    // and "5" is shown and sent as 25 %.
    const int value = qBound(StepPercent(0), EditValue(), StepPercent(kStepCount - 1));
    ShowPercent(value);
    emit ChangeZoomParam(TPdfZoomParam{value * screenFactor / 100.0, 0});
}

// The same step again is sent again; another one goes through the combo's change.
void TPdfZoomWidget::Choose(int index)
{
    // Typing a percentage does not move the combo's index. After 110 is typed over 100 %, the real
    // size step is still the current one, and setCurrentIndex would emit nothing.
    if (index == combo->currentIndex())
        OnCurrentZoomParamChange(index);
    else
        combo->setCurrentIndex(index);
}

void TPdfZoomWidget::OnZoomOutBtnClicked()
{
    // Starts from the shown percentage rather than the index, so typed values work too: 110 goes
    // to 100, and 100 goes to 75. At 25 or below no step is smaller and index 0 remains.
    const int value = EditValue();
    int index = 0;
    for (int i = kStepCount - 1; i >= 1; --i) {
        if (StepPercent(i) < value) {
            index = i;
            break;
        }
    }
    Choose(index);
}

void TPdfZoomWidget::OnZoomInBtnClicked()
{
    // The mirror of zooming out: 110 goes to 125, and 6400 finds nothing larger and keeps the last
    // step.
    const int value = EditValue();
    int index = kStepCount - 1;
    for (int i = 0; i < kStepCount - 1; ++i) {
        if (StepPercent(i) > value) {
            index = i;
            break;
        }
    }
    Choose(index);
}

void TPdfZoomWidget::OnRealSizeBtnClicked()
{
    Choose(kRealSizeIndex);
}

void TPdfZoomWidget::OnSuitPageBtnClicked()
{
    // Type 1 fits the page width, so the 1.0 is only a filler.
    emit ChangeZoomParam(TPdfZoomParam{1.0, 1});
}

void TPdfZoomWidget::OnRotatePage()
{
    // Counts quarter turns from 0 to 3; a click at 3 returns to 0.
    gRotation = (gRotation + 1) % 4;
    emit sigRotatePage(gRotation);
}
