// The pen's firmware dialogs, opened by the bar's own code over the real window: the download
// question and the two messages of the update's end.
#include "tests/support/TDialogDriver.h"
#include "tools/updatebrowser/ShotGroups.h"
#include "tools/updatebrowser/TShotContext.h"
#include "ui/TFirmwareCopy.h"
#include "ui/TMainWindow.h"
#include "ui/TMenuWidget.h"
#include "ui/TPenReady.h"

#include <QString>

#include <functional>

namespace {
// Runs open, which shows one message box, and saves that box as shot before closing it.
void Shoot(TShotContext& context, const char* shot, const std::function<void()>& open)
{
    TDialogDriver driver;
    driver.Expect(QStringLiteral("TMessageDialog"), [&context, shot](TDialogDriver& d) {
        context.Save(d.Dialog(), QLatin1String(shot));
        d.Close();
    });
    open();
    if (!driver.WaitDone(15000))
        context.Fail(QStringLiteral("firmware shots: ") + driver.Failure());
}
} // namespace

void RenderFirmwareShots(TShotContext& context)
{
    QWidget* bar = context.Window().MenuWidget();
    Shoot(context, "firmware_question.png", [bar] { TPenReady::AskDownload(bar); });
    Shoot(context, "firmware_success.png", [bar] { TFirmwareCopy::Report(true, bar); });
    Shoot(context, "firmware_failed.png", [bar] { TFirmwareCopy::Report(false, bar); });
}
