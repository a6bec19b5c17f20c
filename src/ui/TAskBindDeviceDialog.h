#pragma once

#include "widgets/TDialog.h"

// Tells the user that the connected pen is bound to no account. Results: 8 sign up, 11 log in
// with an existing account and bind the pen, 12 closed.
class TAskBindDeviceDialog : public TDialog
{
    Q_OBJECT
public:
    enum EAskResult { ResultSignUp = 8, ResultBindExisting = 11, ResultNoChoice = 12 };

    explicit TAskBindDeviceDialog(QWidget* parent = nullptr);

public slots:
    void OnRegisterClicked();
    void OnBindExistAccountClicked();

protected:
    void OnEnter() override;
};
