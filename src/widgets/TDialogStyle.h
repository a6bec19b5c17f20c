#pragma once

class QWidget;

// The skin's dialog style sheet (":/skin/dialog.qss"), set on the dialog itself: a dialog's own
// rules win over those of the window it is shown over, so a parent's look never leaks in.
namespace TDialogStyle {
void Apply(QWidget* dialog);
} // namespace TDialogStyle
