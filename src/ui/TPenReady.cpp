/*
 * Takes a pen that has become ready through its firmware check and then through the offline files
 * it brings. Run works on one copy of the pen's record and needs the number that Begin gave out.
 * After each wait Current compares that number and the pen's id with the present state, so an
 * overtaken run stops. The firmware part may start a download once the user agrees; the offline
 * part passes the play record to the uploader and the download list to the signal bridge.
 */
#include "ui/TPenReady.h"

#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "libcoretools/TZAVVersionDevice.h"
#include "library/TUserRecordManager.h"
#include "platform/DriveLetters.h"
#include "platform/PlainFiles.h"
#include "ui/TFirmwareCopy.h"
#include "widgets/TMessageDialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>

namespace {
// The list comes with the pen: a larger one is left where it is.
constexpr std::size_t kMaxListSize = 1024 * 1024;

QString Tr(const char* text)
{
    return QCoreApplication::translate("TMenuWidget", text);
}
} // namespace

QString TPenReady::LocalPath(const QString& drivePath)
{
    return QString::fromStdString(platform::ResolveDrivePath(drivePath.toStdString()));
}

TDeviceInfo TPenReady::ReadyPen()
{
    TDeviceManager* devices = TDeviceManager::Instance();
    QMutexLocker lock(devices->GetMutex());
    // The copy is made while the mutex is still held, so the caller gets a consistent record that
    // later changes do not touch.
    return *devices->GetDeviceInfo();
}

bool TPenReady::IsReadyPen(const QString& penId)
{
    // An empty id is refused first, because it would equal the id of a record that has none.
    return !penId.isEmpty() && TDeviceManager::Instance()->GetDeviceStatus() == DeviceReady
           && ReadyPen().GetDeviceId() == penId;
}

bool TPenReady::Current(const QString& penId, int run) const
{
    // The id alone cannot tell a pen that left and came back. If run 1 is still waiting when Begin
    // gives out 2, run 1 stops although the id matches.
    return run == m_runs && IsReadyPen(penId);
}

bool TPenReady::Run(const QString& penId, int run)
{
    const TDeviceInfo pen = ReadyPen();
    if (!Current(penId, run) || !CheckFirmware(pen, run)) {
        qInfo() << "TMenuWidget::OnDeviceStatusChanged"
                << "the pen is no longer ready; its ready steps stop";
        return false;
    }
    GetOfflinePlayRecord(pen);
    return Current(penId, run);
}

QString TPenReady::FirmwareSystemName(const QList<QString>& systemNames)
{
    for (const QString& name : systemNames) {
        if (name.endsWith(QLatin1String("_fw"), Qt::CaseSensitive))
            return name;
    }
    return QString();
}

bool TPenReady::AskDownload(QWidget* bar)
{
    TMessageDialog question(Tr("Reading pen firmware exist new version, whether to download upgrade?"),
                            Tr("Firmware upgrade tips"), bar,
                            TMessageDialog::ButtonClose | TMessageDialog::ButtonYes | TMessageDialog::ButtonNo);
    return question.ShowResult() == TMessageDialog::ResultYes;
}

// False only when the pen stopped being ready during one of the waits.
bool TPenReady::CheckFirmware(const TDeviceInfo& pen, int run)
{
    // True means "go on", not "up to date": other kinds skip the check but still have their
    // offline files taken.
    if (pen.kind != 1)
        return true;
    const QString id = pen.GetDeviceId();
    QList<QString> names;
    const EZAVVersionStatus queried = m_checker->Query(QStringLiteral("ZAVDevicePenReader_%1").arg(pen.model), names);
    // Tested before the names are used, since the pen may have changed while the query waited.
    if (!Current(id, run))
        return false;
    const QString system = FirmwareSystemName(names);
    // A failed query or a missing firmware system ends only this check; the offline files are
    // still handled.
    if (queried != EZAVVersionStatus::Success || system.isEmpty()) {
        qInfo() << "TMenuWidget firmware check: no firmware system, status" << int(queried);
        return true;
    }
    const QString local = QStringLiteral("0.0.0.%1").arg(pen.revision);
    qInfo() << "TMenuWidget firmware check" << system << local;
    m_checker->Check(system, local);
    if (!Current(id, run))
        return false;
    // Read only after the pen test above: the checker is shared, and a later run may have used it
    // during the wait.
    if (!m_checker->IsHasNewVersion())
        return true;
    const bool yes = AskDownload(m_bar);
    if (!Current(id, run))
        return false;
    if (yes) {
        // The checker's states name no download: one still running for another pen ends first.
        m_checker->Cancel();
        // The id is set after Cancel, so that the end of the old download is not put down to this
        // pen, and before Download, so that the first state of the new one is.
        m_copy->Downloading(id);
        m_checker->Download();
    }
    return true;
}

void TPenReady::GetOfflinePlayRecord(const TDeviceInfo& pen)
{
    if (TDeviceManager::Instance()->GetDeviceStatus() != DeviceReady)
        return;
    const QString letter = QString(QChar(pen.drive));
    const QString clicks = letter + QStringLiteral(":/Info/clickhis.bin");
    // The resolved path serves only for the tests; the uploader gets the drive form, such as
    // "E:/Info/clickhis.bin". Links need their own test because isFile follows them and exists is
    // false for a dangling one. Without a folder for the drive the path is empty and neither
    // branch runs.
    const QFileInfo file(LocalPath(clicks));
    // The uploader opens the file as it is: nothing but a plain file goes to it.
    if (!file.filePath().isEmpty() && !file.isSymLink() && file.isFile())
        TUserRecordManager::Instance()->UploadOfflinePlayRecord(clicks, pen.GetDeviceId());
    else if (!file.filePath().isEmpty() && (file.exists() || file.isSymLink()))
        qWarning() << "TMenuWidget::GetOfflinePlayRecord"
                   << "left" << clicks << "(not a regular file)";
    TakeDownloadList(letter + QStringLiteral(":/Info/ZAVDownloadList.dat"));
}

void TPenReady::TakeDownloadList(const QString& drivePath)
{
    const std::string path = platform::ResolveDrivePath(drivePath.toStdString());
    std::string content;
    // A drive without a folder counts as a missing list and ends quietly, as a pen without a list
    // does.
    const platform::EBoundedRead read = path.empty() ? platform::EBoundedRead::Missing
                                                     : platform::ReadBoundedFile(path, kMaxListSize, &content);
    if (read == platform::EBoundedRead::Missing)
        return;
    if (read != platform::EBoundedRead::Read) {
        qWarning() << "TMenuWidget::GetOfflinePlayRecord"
                   << "left" << drivePath << "(not a regular file of at most 1 MiB)";
        return;
    }
    const QList<QPair<QString, int>> entries = ParseDownloadList(
        QString::fromUtf8(content.data(), static_cast<int>(content.size())));
    // A list without one usable line stays on the pen.
    if (entries.isEmpty())
        return;
    // The entries are handed over before the file is removed, so stopping in between does not lose
    // them. If the removal fails, the list is read again the next time the pen becomes ready.
    emit TSignalBridgeManager::Instance()->SearchPrefixCodeList(entries);
    const bool removed = platform::RemoveFile(path);
    qInfo() << "TMenuWidget::GetOfflinePlayRecord"
            << "remove" << drivePath << (removed ? "success" : "fail");
}

QList<QPair<QString, int>> TPenReady::ParseDownloadList(const QString& text)
{
    QList<QPair<QString, int>> entries;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const QStringList parts = line.split(QLatin1Char(','));
        // This also drops the empty piece after a final CR LF.
        if (parts.size() != 2)
            continue;
        const QString code = parts.at(0).trimmed();
        const QString version = parts.at(1).trimmed();
        bool number = false;
        const int value = version.toInt(&number, 10);
        // "1234567890,07" gives the code and the number 7. "-1" has two characters and converts,
        // so only the test for value >= 0 keeps it out.
        if ((code.size() == 10 || code.size() == 21) && version.size() == 2 && number && value >= 0)
            entries.append(qMakePair(code, value));
    }
    return entries;
}
