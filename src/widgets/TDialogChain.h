#pragma once

class QDialog;
class QWidget;

// What every dialog of the program does with the signal hub: only one dialog is open at a
// time (a new one closes all earlier ones), and while one is visible the main window lays its
// mask over everything except the dialog.
class TDialogChain
{
public:
    // Closes every earlier dialog still in the chain, then lets the next dialog close this one.
    static void Join(QDialog* dialog);
    static void ShowMask(const QWidget* dialog);
    static void HideMask();
};
