#include "device/TDeviceHubLauncher.h"

#include "device/TIpcCoreClient.h"
#include "device/ipc/IpcLink.h"
#include "platform/DebugOutput.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/TNamedEvent.h"

#include <QProcess>
#include <QString>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kProgramName = "devicehub";
constexpr const char* kOutputName = "devicehub.out";
constexpr unsigned kPollMs = 100;
constexpr std::chrono::milliseconds kReadyWait(3000);

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

void Log(const std::string& text)
{
    platform::DebugOutput("libdevicehub " + text);
}

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool CopyContent(int in, int out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(out, buffer, got))
            return false;
    }
}

} // namespace

std::string TDeviceHubLauncher::ProgramDir()
{
    const char* overridden = std::getenv("TAVELO_TEST_PROGRAM_DIR");
    if (overridden && *overridden)
        return overridden;
    return platform::ProgramDir();
}

std::string TDeviceHubLauncher::CopyFolder()
{
    const std::string runtime = platform::PrivateRuntimeDir();
    return runtime.empty() ? std::string() : runtime + "/devicehub";
}

bool TDeviceHubLauncher::CopyProgram(const std::string& from, const std::string& to, std::string* error)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = ErrnoText("cannot read " + from);
        if (in >= 0)
            close(in);
        return false;
    }
    // A temporary of our own beside the target, renamed over it: a link planted at the target is
    // replaced, never followed, and a half-written copy is never run.
    const std::string temp = to + ".new." + std::to_string(getpid());
    unlink(temp.c_str());
    const int out = platform::OpenPrivateFile(temp, O_WRONLY | O_CREAT | O_EXCL);
    bool ok = out >= 0 && CopyContent(in, out) && fchmod(out, 0700) == 0 && fsync(out) == 0;
    if (!ok)
        *error = ErrnoText("cannot write " + temp);
    if (out >= 0 && close(out) != 0 && ok) {
        *error = ErrnoText("cannot write " + temp);
        ok = false;
    }
    close(in);
    if (ok && rename(temp.c_str(), to.c_str()) != 0) {
        *error = ErrnoText("cannot replace " + to);
        ok = false;
    }
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

bool TDeviceHubLauncher::Start(std::string* error)
{
    const std::string folder = CopyFolder();
    if (folder.empty() || !platform::MakePrivateDir(folder)) {
        *error = "no private folder for devicehub: " + folder;
        return false;
    }
    const std::string copy = folder + "/" + kProgramName;
    if (!CopyProgram(ProgramDir() + "/" + kProgramName, copy, error))
        return false;
    QProcess process;
    process.setProgram(QString::fromStdString(copy));
    process.setStandardInputFile(QProcess::nullDevice());
    const QString output = QString::fromStdString(folder + "/" + kOutputName);
    process.setStandardOutputFile(output, QIODevice::Append);
    process.setStandardErrorFile(output, QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        *error = process.errorString().toStdString();
        return false;
    }
    return true;
}

bool TDeviceHubLauncher::WaitReady(std::string* error)
{
    const auto start = std::chrono::steady_clock::now();
    if (!TIpcCoreClient::SleepUnlessAborted(kPollMs)) {
        *error = "ZAVDevice_InitLib aborted\n";
        return false;
    }
    while (!platform::TNamedEvent::IsPresent(ipc::kReadyEventName)) {
        Log("ZAVDevice_InitLib OpenEvent ZAV_IPC_EVENT_CONTROLLER_READY Fail\n");
        if (Since(start) >= kReadyWait || !TIpcCoreClient::SleepUnlessAborted(kPollMs)) {
            *error = "ZAVDevice_InitLib OpenEvent ZAV_IPC_EVENT_CONTROLLER_READY Timeout\n";
            return false;
        }
    }
    Log("ZAVDevice_InitLib OpenEvent ZAV_IPC_EVENT_CONTROLLER_READY OK\n");
    const auto opened = std::chrono::steady_clock::now();
    while (!platform::TNamedEvent::IsSet(ipc::kReadyEventName)) {
        if (Since(opened) >= kReadyWait || !TIpcCoreClient::SleepUnlessAborted(kPollMs)) {
            *error = "ZAVDevice_InitLib Wait ZAV_IPC_EVENT_CONTROLLER_READY Fail=258\n";
            return false;
        }
    }
    return true;
}
