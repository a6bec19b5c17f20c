/*
 * Lays out a type box, a text field and a button, and turns a click or Enter into one Search
 * signal. The chosen type also sets the hint in the empty text field.
 */
#include "ui/TMenuSearchWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

TMenuSearchWidget::TMenuSearchWidget(QWidget* parent)
    : TQssWidget(parent), m_type(new QComboBox(this)), m_text(new QLineEdit(this))
{
    setObjectName(QStringLiteral("SearchWidget"));
    setFixedSize(286, 30);
    // The fixed parts take 10 + 80 + 20 + 130 + 5 + 30 = 275 of the 286 pixels; the left alignment
    // leaves the rest at the right end.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_type->setObjectName(QStringLiteral("SearchTypeCombo"));
    m_type->setFixedSize(80, 30);
    // A list view as the pop-up, so the style sheet reaches the list.
    m_type->setView(new QListView(m_type));
    m_type->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_type);
    layout->addSpacing(20);
    m_text->setObjectName(QStringLiteral("SearchEdit"));
    m_text->setFixedSize(130, 30);
    layout->addWidget(m_text);
    layout->addSpacing(5);
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("SearchButton"));
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &TMenuSearchWidget::OnBtnSearchClicked);
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TMenuSearchWidget::OnTypeChanged);
    // The items come after the connect: the first one moves the current index from -1 to 0, and
    // that signal sets the first hint. Their order has to match the values of ESearchType, since
    // row numbers are compared with them.
    m_type->addItem(tr("Goods"), QVariant());
    m_type->addItem(tr("Store"), QVariant());
}

void TMenuSearchWidget::OnTypeChanged(int index)
{
    if (index == ESearchGoods)
        m_text->setPlaceholderText(tr("Book name"));
    else if (index == ESearchStore)
        m_text->setPlaceholderText(tr("Store name"));
    else
        m_text->setPlaceholderText(QString());
}

void TMenuSearchWidget::OnBtnSearchClicked()
{
    const QString text = m_text->text().trimmed();
    const int index = m_type->currentIndex();
    // Blank text, or a box with no valid row, sends nothing.
    if (text.isEmpty() || (index != ESearchGoods && index != ESearchStore))
        return;
    emit Search(index == ESearchGoods ? ESearchGoods : ESearchStore, text);
}

void TMenuSearchWidget::keyPressEvent(QKeyEvent* event)
{
    TQssWidget::keyPressEvent(event);
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool plain = modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter);
    // Enter on the keypad carries KeypadModifier, so the plain test misses it. Ctrl+Return passes
    // neither test and does not search.
    const bool keypad = (modifiers & Qt::KeypadModifier) && key == Qt::Key_Enter;
    if (plain || keypad)
        OnBtnSearchClicked();
}
