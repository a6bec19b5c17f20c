#include "ui/TAskBindDeviceDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAskBindDeviceDialog::TAskBindDeviceDialog(QWidget* parent) : TDialog(tr("Prompt"), true, parent)
{
    setObjectName(QStringLiteral("AskBindDeviceDialog"));
    SetResult(ResultNoChoice);
    setFixedSize(370, 247);
    QVBoxLayout* layout = ContentLayout();
    layout->setContentsMargins(35, 25, 35, 40);
    layout->setSpacing(20);
    auto* text = new QLabel(tr("Your device aren't bound to any account!"), this);
    text->setObjectName(QStringLiteral("CommonRedLabel"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* signUp = new QPushButton(tr("Sign up"), this);
    signUp->setObjectName(QStringLiteral("CommonBlueButton"));
    auto* bind = new QPushButton(tr("Bind the account"), this);
    bind->setObjectName(QStringLiteral("CommonBlueFrameButton"));
    for (QPushButton* button : {signUp, bind}) {
        button->setFixedHeight(38);
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    connect(signUp, &QPushButton::clicked, this, &TAskBindDeviceDialog::OnRegisterClicked);
    connect(bind, &QPushButton::clicked, this, &TAskBindDeviceDialog::OnBindExistAccountClicked);
}

void TAskBindDeviceDialog::OnRegisterClicked()
{
    SetResult(ResultSignUp);
    accept();
}

void TAskBindDeviceDialog::OnBindExistAccountClicked()
{
    SetResult(ResultBindExisting);
    accept();
}

void TAskBindDeviceDialog::OnEnter()
{
    OnRegisterClicked();
}
