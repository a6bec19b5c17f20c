/*
 * Builds the search strip and turns its clicks and key presses into signals; the searching itself
 * is left to whoever is connected. The entry's text is mirrored in currentText, which both the
 * button and the Return key send, even when it is empty. The hot-area state lives outside the
 * instances, so it outlasts any one widget.
 */
#include "pdf/TPdfSearchWidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Changing this through ResetHotAreaToggle emits no signal, so the caller has to hide the areas
// itself.
bool gHotAreasOn = false;
}

TPdfSearchWidget::TPdfSearchWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TPdfSearchWidget"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    searchLabel = new QLabel(this);
    searchLabel->setObjectName(QStringLiteral("SearchLbl"));
    searchLabel->setFixedSize(26, 26);
    hotAreaButton = new QPushButton(this);
    hotAreaButton->setObjectName(QStringLiteral("ZavHotAreaBtn"));
    hotAreaButton->setFixedSize(50, 26);
    // Clicking the button leaves the keyboard focus where it was, so typing in the entry can go
    // on.
    hotAreaButton->setFocusPolicy(Qt::NoFocus);
    keyEdit = new QLineEdit(this);
    keyEdit->setObjectName(QStringLiteral("SearchByKeyEdit"));
    keyEdit->setFixedSize(188, 26);
    keyEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    keyEdit->setPlaceholderText(tr("Input key word"));
    // A child of the label, whose layout below has no margins, so the button covers the label
    // exactly.
    searchButton = new QPushButton(searchLabel);
    searchButton->setObjectName(QStringLiteral("SearchByKeyBtn"));
    searchButton->setFixedSize(26, 26);
    searchButton->setFocusPolicy(Qt::NoFocus);
    auto* onLabel = new QVBoxLayout(searchLabel);
    onLabel->setContentsMargins(0, 0, 0, 0);
    onLabel->setSpacing(0);
    onLabel->addWidget(searchButton);
    auto* entry = new QHBoxLayout;
    entry->setSpacing(0);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->addWidget(keyEdit);
    entry->addWidget(searchLabel);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(10);
    layout->addWidget(hotAreaButton);
    layout->addSpacing(10);
    layout->addLayout(entry);
    connect(keyEdit, &QLineEdit::textChanged, this, &TPdfSearchWidget::OnSearchTextChanged);
    connect(searchButton, &QPushButton::clicked, this, &TPdfSearchWidget::OnBtnClicked);
    connect(hotAreaButton, &QPushButton::clicked, this, &TPdfSearchWidget::OnBtnClicked);
    keyEdit->installEventFilter(this);
}

void TPdfSearchWidget::ResetHotAreaToggle()
{
    gHotAreasOn = false;
}

bool TPdfSearchWidget::HotAreaToggle()
{
    return gHotAreasOn;
}

void TPdfSearchWidget::Clear()
{
    keyEdit->clear();
    currentText.clear();
}

void TPdfSearchWidget::OnSearchTextChanged(const QString& text)
{
    currentText = text;
}

void TPdfSearchWidget::OnBtnClicked()
{
    // sender() is null when the slot is called directly and not through a signal; then neither
    // branch runs.
    if (sender() == searchButton) {
        emit sigSearchText(currentText);
    } else if (sender() == hotAreaButton) {
        gHotAreasOn = !gHotAreasOn;
        emit sigZavBtnClicked(gHotAreasOn);
    }
}

bool TPdfSearchWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == keyEdit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return) {
        emit sigSearchText(currentText);
        // Consumes the key, so the line edit does not handle Return as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
