/*
 * Compares the removable drives' letters with those last seen whenever the mounts change, and
 * treats each difference as an arrival or a removal. An arriving drive whose description names a
 * known pen model goes into a map by letter and raises the insert signal, whose slot in the same
 * object starts the program. When that letter goes, the map supplies the uid for the remove
 * signal. Failing to get the instance marker does not stop the watching.
 */
#include "device/TWgtDeviceMonitor.h"

#include "platform/DriveLetters.h"
#include "platform/PlainFiles.h"
#include "platform/qt/TMountWatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kTestRescanMs = 100;
// The bound devicehub reads the same file with.
constexpr std::size_t kMaxDescriptionSize = 1024 * 1024;

const char* const kModels[] = {"ZAV-3705", "ZAV-3716", "ZAV-3720", "ZAV-3724", "ZAV-3738",
                               "ZAV-3741", "ZAV-3759", "ZAV-3762", "ZAV-3890"};

TWgtDeviceMonitor::TStarter& Starter()
{
    static TWgtDeviceMonitor::TStarter starter;
    return starter;
}

// Part of the text is enough and case does not count: "my zav-3705 b" matches ZAV-3705.
bool NamesPenModel(const QString& value)
{
    for (const char* model : kModels) {
        if (value.contains(QLatin1String(model), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

TWgtDeviceMonitor::TWgtDeviceMonitor(QObject* parent) : QObject(parent), m_marker(kInstanceName)
{
    connect(this, &TWgtDeviceMonitor::sgl_zavDevInsert, this, &TWgtDeviceMonitor::OnZavDevInsert);
    connect(this, &TWgtDeviceMonitor::sgl_zavDevRemove, this, &TWgtDeviceMonitor::OnZavDevRemove);
    CreateMarker();
    WatchDrives();
}

TWgtDeviceMonitor::~TWgtDeviceMonitor() = default;

void TWgtDeviceMonitor::CreateMarker()
{
    int error = 0;
    const platform::TNamedEvent::ECreate created = m_marker.Create(&error);
    m_markerTaken = created == platform::TNamedEvent::ECreate::AlreadyExists;
    // The process id is written only when this process made the marker. A failure of either step
    // is logged, and the constructor goes on.
    if (created == platform::TNamedEvent::ECreate::Created
        && m_marker.Write(static_cast<std::uint32_t>(QCoreApplication::applicationPid())))
        return;
    qDebug().noquote() << (m_markerTaken ? QStringLiteral("another monitor holds the marker")
                                         : QString::fromLocal8Bit(strerror(error)))
                       << "\n Unable to create shared memory segment.";
}

// Drives present at the start are only noted: the monitor reacts to drives that arrive.
void TWgtDeviceMonitor::WatchDrives()
{
    for (const platform::TDrive& drive : platform::RemovableDrives())
        m_present.insert(QString(QLatin1Char(drive.letter)));
    m_mountWatcher = new platform::TMountWatcher(this);
    connect(m_mountWatcher, &platform::TMountWatcher::SigMountsChanged, this, [this] {
        qDebug() << "device change cmd:"
                 << "mounts";
        Rescan();
    });
    // The timer runs beside the watcher; a scan that finds the same letters changes nothing, so
    // the two may both call Rescan.
    if (platform::DrivesOverridden()) {
        m_rescanTimer = new QTimer(this);
        connect(m_rescanTimer, &QTimer::timeout, this, &TWgtDeviceMonitor::Rescan);
        m_rescanTimer->start(kTestRescanMs);
    }
}

// Works by set difference: with D and E known and E and F found now, F has arrived and D has gone.
// Arrivals are handled first.
void TWgtDeviceMonitor::Rescan()
{
    QSet<QString> now;
    for (const platform::TDrive& drive : platform::RemovableDrives())
        now.insert(QString(QLatin1Char(drive.letter)));
    for (const QString& letter : now - m_present)
        OnDriveArrived(letter);
    for (const QString& letter : m_present - now)
        OnDriveRemoved(letter);
    // Stored last, as both loops need the old set. A drive without a usable description is noted
    // as well, so a rescan tries it again only after it has gone and come back.
    m_present = now;
}

void TWgtDeviceMonitor::OnDriveArrived(const QString& letter)
{
    qDebug().noquote() << QStringLiteral("dev insert: ") + letter;
    if (!ReadDeviceDescription(letter))
        return;
    const QPair<QString, QString> entry = m_drives.value(letter);
    qDebug().noquote() << QStringLiteral("zav insert: ") + entry.first + QLatin1Char(',') + entry.second;
    emit sgl_zavDevInsert(entry.first, entry.second);
}

void TWgtDeviceMonitor::OnDriveRemoved(const QString& letter)
{
    qDebug().noquote() << QStringLiteral("dev remove: ") + letter;
    if (!m_drives.contains(letter))
        return;
    // The uid comes from the map because the description file went with the drive.
    const QPair<QString, QString> entry = m_drives.take(letter);
    qDebug().noquote() << QStringLiteral("zav remove: ") + entry.first + QLatin1Char(',') + entry.second;
    emit sgl_zavDevRemove(entry.first);
}

bool TWgtDeviceMonitor::ParseDescription(const QString& text, QString* uid, QString* model)
{
    bool pen = false;
    uid->clear();
    model->clear();
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // A line must have exactly one colon. "device  model : ZAV-3705" gives the key "device
        // model" and the value " ZAV-3705", whose leading space stays but does not hinder the
        // substring match.
        const QStringList parts = line.simplified().split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        const QString key = parts.at(0).trimmed();
        if (key == QLatin1String("device model")) {
            *model = parts.at(1);
            // Once a line has named a pen the result stays true, even if a later model line
            // replaces *model.
            pen = pen || NamesPenModel(*model);
        } else if (key == QLatin1String("device uid")) {
            *uid = parts.at(1);
        }
    }
    return pen;
}

bool TWgtDeviceMonitor::ReadDeviceDescription(const QString& letter)
{
    const QString drivePath = QStringLiteral("%1:/%2").arg(letter, QStringLiteral("/Info/ZAVDeviceDesc.ini"));
    const std::string path = platform::ResolveDrivePath(drivePath.toStdString());
    // The file comes with the drive: a link, a pipe or a huge file there is no description.
    std::string content;
    if (path.empty() || platform::ReadBoundedFile(path, kMaxDescriptionSize, &content) != platform::EBoundedRead::Read)
        return false;
    QString uid, model;
    if (!ParseDescription(QString::fromStdString(content), &uid, &model))
        return false;
    m_drives.insert(letter, qMakePair(uid, model));
    return true;
}

void TWgtDeviceMonitor::Close()
{
    // A monitor that found the marker taken leaves the other holder's value alone.
    if (m_marker.IsHeld())
        m_marker.Write(0);
    QCoreApplication::quit();
}

void TWgtDeviceMonitor::SetStarterForTest(TStarter starter)
{
    // An empty starter brings back the real start through QProcess.
    Starter() = std::move(starter);
}

// Runs within the emit on the monitor's thread. The program is started detached, so it goes on
// when the monitor ends.
void TWgtDeviceMonitor::OnZavDevInsert(QString deviceUID, QString deviceModel)
{
    qDebug() << "TWgtDeviceMonitor::OnZavDevInsert" << deviceUID << deviceModel;
    // No arguments: the ordinary GUI mode, which hands over to a client that already runs.
    const bool started = Starter() ? Starter()() : QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    qDebug() << "TWgtDeviceMonitor::OnZavDevInsert" << (started ? "startDetached ok" : "startDetached fail");
}

void TWgtDeviceMonitor::OnZavDevRemove(QString deviceUID)
{
    qDebug() << "OnZavDevRemove:" << deviceUID;
}
