#include "widgets/TDialogStyle.h"

#include <QFile>
#include <QWidget>

namespace TDialogStyle {
void Apply(QWidget* dialog)
{
    // Read each time: the skin is registered at start-up, after which the file never changes.
    QFile file(QStringLiteral(":/skin/dialog.qss"));
    if (file.open(QIODevice::ReadOnly))
        dialog->setStyleSheet(QString::fromUtf8(file.readAll()));
}
} // namespace TDialogStyle
