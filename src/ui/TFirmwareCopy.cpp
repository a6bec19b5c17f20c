/*
 * Takes a finished download through an ordered chain of tests to a renamed file on the pen.
 * Downloading() stores the pen's id, OnDownloadFinished() spends it on one copy, a TCopyFileThread
 * writes the ".part" file, and OnCopyEnded() tests and renames it. A non-null m_thread marks a
 * copy in progress and blocks a second one. Refusal() and Check() answer with a reason, empty for
 * a pass; Fail() logs it while the user sees a fixed message.
 */
#include "ui/TFirmwareCopy.h"

#include "app/TUpdateInstaller.h"
#include "device/TDeviceManager.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVVersionDevice.h"
#include "library/TCopyFileThread.h"
#include "platform/PlainFiles.h"
#include "ui/TMenuWidget.h"
#include "ui/TPenReady.h"
#include "widgets/TMessageDialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString Tr(const char* text)
{
    return QCoreApplication::translate("TMenuWidget", text);
}

// The MD5 as the file check computes it.
QString Md5Of(TZAVVersionDevice* checker)
{
    return checker->GetDownloadMd5().toLower();
}

// Empty when the file passes. A successful update runs it twice, on the download with the version
// folder and on the pen's ".part" file with the update folder.
QString Check(const QString& path, const QString& md5, const QString& folder)
{
    TUpdateInstaller::TRequest request;
    request.installerPath = path;
    request.expectedMd5 = md5;
    request.versionDir = folder;
    return TUpdateInstaller::Check(request);
}
} // namespace

TFirmwareCopy::~TFirmwareCopy()
{
    if (!m_thread)
        return;
    m_thread->Cancel();
    // The join comes before the delete and the removal, so the thread no longer runs or writes by
    // then.
    m_thread->wait();
    delete m_thread;
    QFile::remove(m_part);
}

void TFirmwareCopy::OnDownloadFinished()
{
    const QString why = Refusal();
    // Cleared after Refusal() has read it: a second finish without a new Downloading() is refused.
    m_downloadPen.clear();
    if (!why.isEmpty())
        Fail(why);
    else if (!StartCopy())
        Fail(QStringLiteral("the copy did not start"));
}

QString TFirmwareCopy::Refusal() const
{
    if (m_downloadPen.isEmpty())
        return QStringLiteral("no download was asked for");
    // The letter may hold another pen by now, or none.
    if (!TPenReady::IsReadyPen(m_downloadPen))
        return QStringLiteral("the pen that asked for it is not ready");
    if (m_thread)
        return QStringLiteral("a copy is still running");
    return Check(m_checker->GetDownloadPath(), Md5Of(m_checker), TZAVDir::GetDirVersion());
}

bool TFirmwareCopy::StartCopy()
{
    const TDeviceInfo pen = TPenReady::ReadyPen();
    const QString source = m_checker->GetDownloadPath();
    const QString letter = QString(QChar(pen.drive));
    m_folder = TPenReady::LocalPath(letter + QStringLiteral(":\\update"));
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    // Kept for OnCopyEnded(), as m_downloadPen is already empty by now.
    m_copyPen = pen.GetDeviceId();
    m_md5 = Md5Of(m_checker);
    m_destination = m_folder + QLatin1Char('/') + QFileInfo(source).fileName();
    m_part = m_destination + QStringLiteral(".part");
    // A fresh copy: the thread would resume a leftover whose tail happens to match.
    QFile::remove(m_part);
    // A queued signal stores its arguments by registered type; without this the end of the copy
    // would not arrive.
    qRegisterMetaType<TDownErrorCode>("TDownErrorCode");
    m_thread = new TCopyFileThread;
    // A finished thread goes later; should the bar go first, it takes the thread with it.
    m_thread->setParent(m_bar);
    QObject::connect(m_thread, &TCopyFileThread::copyEnded, static_cast<TMenuWidget*>(m_bar),
                     &TMenuWidget::OnDeviceFirmCopyEnded, Qt::QueuedConnection);
    qInfo() << "TMenuWidget::OnDeviceFirmDownloadStateChanged"
            << "copy" << source << "to" << m_part;
    if (m_thread->StartCopy(source, m_part, 0))
        return true;
    // Null again, or Refusal() would report a running copy from then on.
    delete m_thread;
    m_thread = nullptr;
    return false;
}

void TFirmwareCopy::OnCopyEnded(QObject* sender, TDownErrorCode result)
{
    if (!m_thread || sender != m_thread)
        return;
    // The object is left to the event loop, but the pointer is dropped at once so that the next
    // download can start a copy.
    m_thread->deleteLater();
    m_thread = nullptr;
    QString why;
    // The order matters: the file is worth checking only after a complete copy and with the same
    // pen still there.
    if (result != DownErrorNone)
        why = QStringLiteral("copy failed, code %1").arg(int(result));
    else if (!TPenReady::IsReadyPen(m_copyPen))
        why = QStringLiteral("the pen went during the copy");
    else
        why = Check(m_part, m_md5, m_folder);
    if (why.isEmpty()
        && !platform::MoveFileOver(QFile::encodeName(m_part).toStdString(),
                                   QFile::encodeName(m_destination).toStdString()))
        why = QStringLiteral("the copy could not take the older file's place");
    if (!why.isEmpty()) {
        QFile::remove(m_part);
        Fail(why);
        return;
    }
    qInfo() << "TMenuWidget::OnDeviceFirmCopyEnded"
            << "firmware copied to" << m_destination;
    Report(true, m_bar);
}

void TFirmwareCopy::Fail(const QString& why)
{
    qWarning().noquote() << "TMenuWidget firmware update failed:" << why;
    Report(false, m_bar);
}

void TFirmwareCopy::Report(bool success, QWidget* bar)
{
    TMessageDialog::Prompt(success ? Tr("Firmware update success,please pull out the device and wait to reboot")
                                   : Tr("Firmware update failed"),
                           bar);
}
