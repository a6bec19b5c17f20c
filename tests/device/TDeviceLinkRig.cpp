/*
 * Starts the pen process, passes its terminal to the program through environment variables, and
 * uses a temporary folder as the removable drive. Start has to succeed before the client under
 * test is started, because the client takes its surroundings from that environment. The serial,
 * firmware number and identifier given to the pen are the same ones DeviceId and the description
 * file are built from, so a test can compare both ends. Teardown ends devicehub first and the pen
 * after it.
 */
#include "tests/device/TDeviceLinkRig.h"

#include "content/records/TZavCode.h"
#include "device/TDeviceHubLauncher.h"
#include "device/TDeviceInfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The pen's identity, handed to the pen stand-in.
const std::uint32_t kFirmware = 0x0103a2f0;
// 32 hex digits, which fromHex turns into the 16 bytes DeviceId puts in the block.
const char kIdentifier[] = "3705a1b2c3d4e5f60718293a4b5c6d7e";

// devicehub ends by itself once its last client has gone; one still running is ended by its pid,
// asked first, then killed.
void EndDeviceHubCopies()
{
    QList<int> pids = TDeviceLinkRig::DeviceHubPids();
    for (int pid : pids)
        kill(pid, SIGTERM);
    QElapsedTimer waited;
    waited.start();
    // The processes are looked up afresh on each pass, so after 3 s only those found in the last
    // look are killed.
    while (!pids.isEmpty() && waited.elapsed() < 3000) {
        QThread::msleep(20);
        pids = TDeviceLinkRig::DeviceHubPids();
    }
    for (int pid : pids)
        kill(pid, SIGKILL);
}

} // namespace

QList<int> TDeviceLinkRig::DeviceHubPids()
{
    QList<int> pids;
    const QString copy = QString::fromStdString(TDeviceHubLauncher::CopyFolder()) + QStringLiteral("/devicehub");
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        // Comparing the exe link picks out this run's copy and leaves a devicehub started from
        // another folder alone. A zombie's link cannot be read and so does not match. Entries such
        // as "self" fail the number test.
        if (isPid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == copy)
            pids.append(pid);
    }
    return pids;
}

const QString TDeviceLinkRig::kSerial = QStringLiteral("ZAV3705000042");

TDeviceLinkRig::~TDeviceLinkRig()
{
    EndDeviceHubCopies();
    if (m_pen.state() != QProcess::NotRunning) {
        m_pen.kill();
        m_pen.waitForFinished();
    }
}

bool TDeviceLinkRig::Start(QString* error)
{
    const QString python = qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("/usr/bin/python3"));
    const QString script = qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/fakes/pen/fake_pen.py");
    m_pen.start(python, {script, QStringLiteral("--pty"), QStringLiteral("--serial"), kSerial,
                         QStringLiteral("--model"), QStringLiteral("ZAV-3705"), QStringLiteral("--version"),
                         QStringLiteral("V1.2 svn:2026;release"), QStringLiteral("--firmware"),
                         QString::number(kFirmware), QStringLiteral("--identifier"), QLatin1String(kIdentifier)});
    // Python may take longer than one wait to start on a loaded machine: up to 10 s for the line.
    QElapsedTimer waited;
    waited.start();
    // The loop also ends when the process dies, so a failed start is reported with its error
    // output at once instead of after 10 s.
    while (!m_pen.canReadLine() && m_pen.state() != QProcess::NotRunning && waited.elapsed() < 10000)
        m_pen.waitForReadyRead(100);
    const QByteArray ready = m_pen.canReadLine() ? m_pen.readLine().trimmed() : QByteArray();
    if (!ready.startsWith("READY ")) {
        *error = QStringLiteral("the pen stand-in did not start: ")
                 + QString::fromUtf8(ready + m_pen.readAllStandardError());
        return false;
    }
    // Skips the six characters of "READY ": a line "READY /dev/pts/7" leaves "/dev/pts/7".
    qputenv("TAVELO_TEST_DONGLE_TTY", ready.mid(6));
    qputenv("TAVELO_TEST_DRIVES", QStringLiteral("E=%1/penE").arg(m_drives.path()).toUtf8());
    qputenv("TAVELO_TEST_PROGRAM_DIR", qgetenv("TAVELO_BIN_DIR"));
    return SetDrivePresent(true);
}

void TDeviceLinkRig::Pen(const QByteArray& command)
{
    // The newline ends the command. Waiting for the write pushes it out without an event loop, but
    // does not mean that the pen has acted on it yet.
    m_pen.write(command + '\n');
    m_pen.waitForBytesWritten();
}

QString TDeviceLinkRig::DriveFolder() const
{
    return m_drives.filePath(QStringLiteral("penE"));
}

bool TDeviceLinkRig::SetDrivePresent(bool present)
{
    const QString folder = DriveFolder();
    if (!present)
        return QDir(folder).removeRecursively();
    // Plugging in twice is harmless: mkpath accepts an existing folder, and opening for writing
    // truncates the old description.
    QDir().mkpath(folder + QStringLiteral("/Info"));
    QFile file(folder + QStringLiteral("/Info/ZAVDeviceDesc.ini"));
    const QByteArray text = "device model:   ZAV-3705\r\ndevice sn:      " + kSerial.toLatin1() + "\r\n";
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString TDeviceLinkRig::DeviceId()
{
    // The block devicehub hands the program: the firmware number at 68, the identifier at 72.
    std::vector<std::uint8_t> block(776, 0);
    std::memcpy(&block[68], &kFirmware, sizeof(kFirmware));
    const QByteArray identifier = QByteArray::fromHex(kIdentifier);
    std::memcpy(&block[72], identifier.constData(), static_cast<std::size_t>(identifier.size()));
    return TDeviceInfo::FromInfoBlock(block.data()).GetDeviceId();
}

QByteArray TDeviceLinkRig::CodeBytes(quint64 prefix, quint32 suffix)
{
    const TZavCode code(0, prefix, suffix);
    const QString body = code.ServiceString() + code.PrefixSuffixString();
    // Appends the check digit that brings the sum up to a multiple of ten: a sum of 47 gives 3.
    // For a sum of 50 the inner part gives 10, which the outer remainder turns into 0.
    const QString digits = body + QString::number((10 - TZavCode::LuhnSum(body) % 10) % 10);
    quint64 value = digits.toULongLong();
    QByteArray bytes(7, '\0');
    // Fills from the last byte backwards, so the most significant byte comes first: 0x0102 becomes
    // five zero bytes, then 01 02.
    for (int i = 6; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}
