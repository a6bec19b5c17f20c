/*
 * Copies devicehub into the private runtime folder, starts the copy detached and polls until it
 * reports itself ready. Start and WaitReady are separate steps: Start succeeds as soon as the
 * process exists, and WaitReady then follows the named event in two phases, first its existence,
 * then its being set. They share nothing but the file system and that event, and both give the
 * reason for a failure through *error.
 */
#include "device/TDeviceHubLauncher.h"

#include "device/TIpcCoreClient.h"
#include "device/ipc/IpcLink.h"
#include "platform/DebugOutput.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/TNamedEvent.h"

#include <QProcess>
#include <QString>

#include <chrono>
#include <cstdlib>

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

} // namespace

std::string TDeviceHubLauncher::ProgramDir()
{
    // An empty variable counts as unset, so the platform's program folder is used then too.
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

bool TDeviceHubLauncher::Start(std::string* error)
{
    const std::string folder = CopyFolder();
    if (folder.empty() || !platform::MakePrivateDir(folder)) {
        *error = "no private folder for devicehub: " + folder;
        return false;
    }
    const std::string copy = folder + "/" + kProgramName;
    if (!platform::CopyPrivateProgram(ProgramDir() + "/" + kProgramName, copy, error))
        return false;
    QProcess process;
    process.setProgram(QString::fromStdString(copy));
    process.setStandardInputFile(QProcess::nullDevice());
    const QString output = QString::fromStdString(folder + "/" + kOutputName);
    // Output and errors go to the same file, and appending keeps what earlier runs wrote.
    process.setStandardOutputFile(output, QIODevice::Append);
    process.setStandardErrorFile(output, QIODevice::Append);
    qint64 pid = 0;
    // The detached child outlives the local QProcess object, so its later exit is not seen here.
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
        // The time is checked before each sleep, so the phase can overrun its limit by about one
        // poll of 100 ms. An abort during the sleep ends the wait with the same text as a
        // time-out.
        if (Since(start) >= kReadyWait || !TIpcCoreClient::SleepUnlessAborted(kPollMs)) {
            *error = "ZAVDevice_InitLib OpenEvent ZAV_IPC_EVENT_CONTROLLER_READY Timeout\n";
            return false;
        }
    }
    Log("ZAVDevice_InitLib OpenEvent ZAV_IPC_EVENT_CONTROLLER_READY OK\n");
    // The second phase has its own clock: an event that appears after 2900 ms still gets the full
    // 3000 ms to be set.
    const auto opened = std::chrono::steady_clock::now();
    while (!platform::TNamedEvent::IsSet(ipc::kReadyEventName)) {
        if (Since(opened) >= kReadyWait || !TIpcCoreClient::SleepUnlessAborted(kPollMs)) {
            *error = "ZAVDevice_InitLib Wait ZAV_IPC_EVENT_CONTROLLER_READY Fail=258\n";
            return false;
        }
    }
    return true;
}
