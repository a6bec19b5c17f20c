#pragma once

#include "libcoretools/EZAVDownloadStatus.h"

#include <QWidget>

// The frame that holds the menu bar, the navigation column and the page host. On the first show
// of the run it asks the version service for a newer program, offers it, downloads it with a
// progress dialog and, when it is to be installed, closes the window so that the installer runs
// after the program has ended. UpdateCheckFinished (which starts the login) comes once, unless
// the program closes instead.
class TVersionUpdateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TVersionUpdateWidget(QWidget* parent = nullptr);

    // Lets the next window of the process run the check again (tests only).
    static void ResetFirstShow();

signals:
    void UpdateCheckFinished();
    void sgl_DownLoadFinish(bool bSucc);
    void sgl_DownLoadProgress(int nProgress);
    void _RealShowEvent();

public slots:
    void OnRealShowEvent();
    void OnSigStateChanged(EZAVDownloadStatus eState);
    void OnSigProgressChanged(qlonglong nBytesReceived, qlonglong nBytesTotal);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isForceUpgrade();
    void doInstall();
    bool AskUpgrade();
    bool AskInstall();
    bool AskRetry();
    void StartDownload();
    // The follow-up of a download's end, run once the progress dialog's loop has returned.
    void OnDownloadEnded(EZAVDownloadStatus eState);
    void OnDownloadFailed();
    bool Ask(const QString& title, const QString& text, int buttons, int yes, const QString& yesText, int no,
             const QString& noText);
    // True once the window has been asked to close; nothing more is asked or started then.
    bool WindowGone() const;
    void CloseProgram(const char* why);
    void Finish();

    bool m_windowClosing = false;
    bool m_downloading = false;
    EZAVDownloadStatus m_endState = EZAVDownloadStatus::Running;
};
