/*
 * Runs the update check as a chain of questions and nested event loops that ends in Finish(), in
 * CloseProgram(), or silently when the window is closing. A queued signal from showEvent starts
 * OnRealShowEvent, which checks and asks. StartDownload then shows the progress dialog while the
 * version service's signals feed it, and queues OnDownloadEnded, which leads to doInstall or
 * OnDownloadFailed. The window can be closed during these waits, so the steps after them consult
 * m_windowClosing through WindowGone().
 */
#include "ui/TVersionUpdateWidget.h"

#include "app/TCommonApp.h"
#include "app/TUpdateInstaller.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVVersion.h"
#include "ui/TUpdateDialog.h"
#include "widgets/TMessageDialog.h"

#include <QDebug>
#include <QEvent>

namespace {
// The check runs at most once per run, whichever window shows first.
bool g_firstShow = true;
} // namespace

// Both service signals stay connected for the widget's whole life. State changes outside a
// download are dropped in OnSigStateChanged by means of m_downloading.
TVersionUpdateWidget::TVersionUpdateWidget(QWidget* parent) : QWidget(parent)
{
    TZAVVersion& version = TZAVVersion::Instance();
    connect(&version, &TZAVVersion::SigStateChanged, this, &TVersionUpdateWidget::OnSigStateChanged);
    connect(&version, &TZAVVersion::SigProgressChanged, this, &TVersionUpdateWidget::OnSigProgressChanged);
    // Queued: the check starts after the window has been painted, never inside its show.
    connect(this, &TVersionUpdateWidget::_RealShowEvent, this, &TVersionUpdateWidget::OnRealShowEvent,
            Qt::QueuedConnection);
}

void TVersionUpdateWidget::ResetFirstShow()
{
    g_firstShow = true;
}

// Every show installs the filter and emits the signal again. Qt keeps one entry per filter object,
// so a close is not seen twice, and g_firstShow stops the repeated signal.
void TVersionUpdateWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window's close may come during any of the nested waits below.
    window()->installEventFilter(this);
    emit _RealShowEvent();
}

// Only notes the close and passes the event on, so the window still handles it itself. Nothing
// resets m_windowClosing afterwards.
bool TVersionUpdateWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Close)
        m_windowClosing = true;
    return QWidget::eventFilter(watched, event);
}

void TVersionUpdateWidget::OnRealShowEvent()
{
    // A later show returns without Finish(), so UpdateCheckFinished is not emitted a second time.
    if (!g_firstShow)
        return;
    // Cleared before Check(), so that a show arriving while the check waits in its loop does not
    // start another one.
    g_firstShow = false;
    if (WindowGone())
        return;
    TZAVVersion& version = TZAVVersion::Instance();
    version.Check();
    // The check waits in a nested loop, in which the window may have been closed.
    if (WindowGone())
        return;
    if (version.IsHasNewVersion()) {
        // A yes hands the sequel to StartDownload. Finish() must not run here then, because a
        // later step decides whether the program goes on or closes.
        if (AskUpgrade()) {
            StartDownload();
            return;
        }
        if (WindowGone())
            return;
        // Declining a forced upgrade ends the program; declining an optional one falls through to
        // Finish(), as does the case without a new version.
        if (isForceUpgrade()) {
            CloseProgram("forced upgrade declined");
            return;
        }
    }
    Finish();
}

bool TVersionUpdateWidget::isForceUpgrade()
{
    const bool forced = TZAVVersion::Instance().IsForceUpgrde();
    qInfo() << "TVersionUpdateWidget::isForceUpgrade" << forced;
    return forced;
}

// yes and no are button flags of the dialog, and yes also selects the result that counts as
// agreement: ResultYes for ButtonYes, ResultOk for anything else. Any other result is a no. A new
// caller must therefore pass ButtonYes or ButtonOk as yes.
bool TVersionUpdateWidget::Ask(const QString& title, const QString& text, int buttons, int yes, const QString& yesText,
                               int no, const QString& noText)
{
    TMessageDialog dialog(text, title, this, buttons | TMessageDialog::ButtonClose);
    dialog.setObjectName(QStringLiteral("UpdateQuestion"));
    dialog.SetButtonText(yes, yesText);
    dialog.SetButtonText(no, noText);
    const int result = dialog.ShowResult();
    return result == (yes == TMessageDialog::ButtonYes ? TMessageDialog::ResultYes : TMessageDialog::ResultOk);
}

bool TVersionUpdateWidget::AskUpgrade()
{
    // The second button names its consequence: OnRealShowEvent closes the program when a forced
    // upgrade is declined.
    const QString no = isForceUpgrade() ? tr("Exit") : tr("Not now");
    return Ask(tr("Software upgrade tips"), tr("Software version exist new version, whether to download upgrade?"),
               TMessageDialog::ButtonYes | TMessageDialog::ButtonNo, TMessageDialog::ButtonYes, tr("Upgrade"),
               TMessageDialog::ButtonNo, no);
}

bool TVersionUpdateWidget::AskInstall()
{
    return Ask(tr("Software upgrade tips"), tr("Update download finished, install or not?"),
               TMessageDialog::ButtonOk | TMessageDialog::ButtonCancel, TMessageDialog::ButtonOk, tr("Install"),
               TMessageDialog::ButtonCancel, tr("Install later"));
}

bool TVersionUpdateWidget::AskRetry()
{
    return Ask(tr("Software upgrade failure"), tr("Install package download failed"),
               TMessageDialog::ButtonOk | TMessageDialog::ButtonCancel, TMessageDialog::ButtonOk, tr("Retry"),
               TMessageDialog::ButtonCancel, tr("Cancel"));
}

// Blocks in the dialog's loop until OnSigStateChanged reports an end and sgl_DownLoadFinish closes
// the dialog. The outcome is left in m_endState, and the follow-up runs later from the event loop.
void TVersionUpdateWidget::StartDownload()
{
    m_endState = EZAVDownloadStatus::Running;
    {
        // The enclosing block destroys the dialog, and with it both connections, before the
        // follow-up is queued.
        TUpdateDialog dialog(this);
        connect(this, &TVersionUpdateWidget::sgl_DownLoadProgress, &dialog, &TUpdateDialog::OnProgress);
        connect(this, &TVersionUpdateWidget::sgl_DownLoadFinish, &dialog, &TUpdateDialog::OnFinished);
        // Set before Download(), because OnSigStateChanged drops every change while the flag is
        // false.
        m_downloading = true;
        TZAVVersion::Instance().Download();
        dialog.ShowResult();
    }
    // Read before it is cleared: OnSigStateChanged has already reset the flag if the download
    // ended. Clearing it here keeps a state change caused by Cancel() from being taken for an end.
    const bool ended = !m_downloading;
    m_downloading = false;
    if (!ended) {
        // The loop ended without the download's end: the program is closing.
        TZAVVersion::Instance().Cancel();
        return;
    }
    // Answered from the outer loop, so a retry opens its dialog at the same depth as this one.
    const EZAVDownloadStatus state = m_endState;
    // With this as context object, the queued call is dropped if the widget is destroyed first.
    // The state travels by value and does not depend on m_endState when the call runs.
    QMetaObject::invokeMethod(
        this, [this, state] { OnDownloadEnded(state); }, Qt::QueuedConnection);
}

void TVersionUpdateWidget::OnSigProgressChanged(qlonglong nBytesReceived, qlonglong nBytesTotal)
{
    // A total of zero would divide by zero, and a negative count gives no usable percentage. Such
    // a report is logged and the bar stays where it was.
    if (nBytesReceived <= 0 || nBytesTotal <= 0) {
        qWarning() << "TVersionUpdateWidget::OnSigProgressChanged" << nBytesReceived << nBytesTotal;
        return;
    }
    // Multiplying before dividing keeps the fraction: 512 of 2048 bytes gives 51200 / 2048 = 25,
    // while dividing first would give 0.
    emit sgl_DownLoadProgress(static_cast<int>(qint64(nBytesReceived) * 100 / qint64(nBytesTotal)));
}

// Takes the first state change after the start of a download as its end, with only Finished as
// success. The flag is cleared first, so further changes are ignored. m_endState is stored before
// the signal, because the signal closes the dialog and StartDownload then reads it.
void TVersionUpdateWidget::OnSigStateChanged(EZAVDownloadStatus eState)
{
    qInfo() << "TVersionUpdateWidget::OnSigStateChanged" << int(eState);
    if (!m_downloading)
        return;
    m_downloading = false;
    m_endState = eState;
    emit sgl_DownLoadFinish(eState == EZAVDownloadStatus::Finished);
}

void TVersionUpdateWidget::OnDownloadEnded(EZAVDownloadStatus eState)
{
    if (WindowGone())
        return;
    if (eState != EZAVDownloadStatus::Finished) {
        OnDownloadFailed();
        return;
    }
    // A forced upgrade is installed without a question. For an optional one, a no to AskInstall
    // still finishes the check, unless the window was closed during the question.
    if (isForceUpgrade()) {
        doInstall();
        return;
    }
    if (AskInstall()) {
        doInstall();
        return;
    }
    if (!WindowGone())
        Finish();
}

// Serves a failed download and a file refused by doInstall alike. A retry does not pile up calls,
// since StartDownload queues its follow-up and returns.
void TVersionUpdateWidget::OnDownloadFailed()
{
    if (AskRetry()) {
        StartDownload();
        return;
    }
    if (WindowGone())
        return;
    if (isForceUpgrade())
        CloseProgram("forced upgrade not downloaded");
    else
        Finish();
}

// Does not start the installer itself: once the checks pass, it leaves the path and the MD5 with
// TCommonApp and closes the window.
void TVersionUpdateWidget::doInstall()
{
    if (WindowGone())
        return;
    TZAVVersion& version = TZAVVersion::Instance();
    TUpdateInstaller::TRequest request;
    request.installerPath = version.GetDownloadPath();
    request.expectedMd5 = version.GetDownloadMd5();
    request.versionDir = TZAVDir::GetDirVersion();
    request.launcher = TUpdateInstaller::Launcher();
    qInfo().noquote() << "TVersionUpdateWidget::doInstall"
                      << "software update install path" << request.installerPath;
    // The file must still be the verified one; otherwise it counts as a failed download.
    const QString problem = TUpdateInstaller::Check(request);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "TVersionUpdateWidget::doInstall" << request.installerPath << "refused:" << problem;
        OnDownloadFailed();
        return;
    }
    if (TUpdateInstaller::LaunchCommand(request.launcher, request.installerPath).isEmpty()) {
        // Closing would start nothing: the user learns where the installer is instead.
        qWarning().noquote() << "TVersionUpdateWidget::doInstall no installer launcher is set";
        TMessageDialog::Prompt(
            tr("The update is saved as %1, but no installer launcher is set (UpdateLauncher in app.ini).")
                .arg(request.installerPath),
            this);
        if (WindowGone())
            return;
        if (isForceUpgrade())
            CloseProgram("forced upgrade without a launcher");
        else
            Finish();
        return;
    }
    // Both values have to be stored before CloseProgram(), since the shut-down begins with that
    // call.
    TCommonApp::Instance()->SetSoftwareUpdateInstallPath(request.installerPath);
    TCommonApp::Instance()->SetSoftwareUpdateInstallMd5(request.expectedMd5);
    CloseProgram("installing the update");
}

bool TVersionUpdateWidget::WindowGone() const
{
    return m_windowClosing;
}

void TVersionUpdateWidget::CloseProgram(const char* why)
{
    qInfo() << "TVersionUpdateWidget close the program:" << why;
    // The window's own close runs the program's ordered shut-down, once.
    window()->close();
}

void TVersionUpdateWidget::Finish()
{
    qInfo() << "TVersionUpdateWidget::OnRealShowEvent"
            << "update check finished";
    emit UpdateCheckFinished();
}
