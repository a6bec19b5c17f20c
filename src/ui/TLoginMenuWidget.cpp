/*
 * Builds a small frameless pop-up with three rows and turns each click into a signal, leaving the
 * action itself to whoever is connected. AddButton makes a row and connects it to one of the
 * private-use slots, which closes the pop-up and then emits.
 */
#include "ui/TLoginMenuWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TLoginMenuWidget::TLoginMenuWidget(QWidget* parent)
    : TQssWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("LoginMenuWidget"));
    setFixedSize(160, 142);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addSpacing(15);
    layout->addWidget(AddButton("AccountLabel", tr("My Account"), &TLoginMenuWidget::OnMyAccountClicked));
    layout->addWidget(AddButton("SwitchLabel", tr("Switch Account"), &TLoginMenuWidget::OnSwitchAccountClicked));
    layout->addWidget(AddButton("LogoutLabel", tr("Logout"), &TLoginMenuWidget::OnLogoutClicked));
    layout->addSpacing(7);
}

QPushButton* TLoginMenuWidget::AddButton(const char* iconName, const QString& text, void (TLoginMenuWidget::*slot)())
{
    auto* button = new QPushButton(this);
    button->setFixedSize(158, 40);
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignLeft | Qt::AlignHCenter);
    // Icon and text are child labels of the button. A plain QLabel ignores mouse presses, so a
    // click on either still reaches the button.
    auto* icon = new QLabel(button);
    icon->setObjectName(QLatin1String(iconName));
    icon->setFixedSize(20, 20);
    row->addWidget(icon);
    row->addSpacing(10);
    auto* label = new QLabel(text, button);
    label->setObjectName(QStringLiteral("CommonLabel"));
    row->addWidget(label);
    connect(button, &QPushButton::clicked, this, slot);
    return button;
}

void TLoginMenuWidget::OnMyAccountClicked()
{
    // Closed before the signal, here and in the two slots below, so that a receiver opening a
    // dialog does not find the pop-up still holding the mouse.
    close();
    emit MyAccountClicked();
}

void TLoginMenuWidget::OnSwitchAccountClicked()
{
    close();
    emit SwitchAccountClicked();
}

void TLoginMenuWidget::OnLogoutClicked()
{
    close();
    emit LogoutClicked();
}
