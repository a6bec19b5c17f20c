/*
 * Maps an event name to a marker file and uses a lock on that file for existence and its content
 * for the signal. Create opens the marker, takes the exclusive lock and empties the file; Set and
 * Reset then work through the file kept in m_file. The static queries open the marker afresh and
 * try a shared lock, which fails only while an exclusive holder exists.
 */
#include "platform/TNamedEvent.h"

#include "platform/Paths.h"
#include "platform/PrivateFiles.h"

#include <cerrno>
#include <unistd.h>

namespace platform {
namespace {

// A probe (IsPresent) holds a shared lock for a moment; only a lasting lock means another owner.
constexpr int kLockAttempts = 50;

// "Global\Job" gives "Job". What remains must be one plain file name: a separator or ".." would
// lead out of the runtime folder, so such names give an empty string.
std::string FileNameFor(const std::string& name)
{
    std::string base = name;
    for (const char* prefix : {"Global\\", "Local\\"}) {
        std::string p(prefix);
        if (base.compare(0, p.size(), p) == 0)
            base = base.substr(p.size());
    }
    if (base.empty() || base == "." || base == ".." || base.find_first_of("/\\") != std::string::npos)
        return std::string();
    return base;
}

// Tries 50 times, 1 ms apart, so a probe's brief shared lock is waited out; EWOULDBLOCK after
// about 50 ms means a lasting owner, which Create reports as AlreadyExists.
int TakeExclusiveLock(TPrivateFile& file)
{
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (file.Lock(EFileLock::Exclusive, false))
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        usleep(1000);
    }
    return EWOULDBLOCK;
}

// Opens an existing marker and tells whether someone holds its lock; the file stays open for reading.
TPrivateFile OpenIfHeld(const std::string& name)
{
    const std::string path = TNamedEvent::PathFor(name);
    TPrivateFile file;
    if (path.empty() || !file.Open(path, EPrivateAccess::Read))
        return TPrivateFile();
    // Getting the shared lock proves that no creator holds the marker, so even a file that still
    // contains "1" counts as absent.
    if (file.Lock(EFileLock::Shared, false)) {
        file.Unlock();
        return TPrivateFile();
    }
    return file;
}

} // namespace

TNamedEvent::TNamedEvent(const std::string& name) : m_name(name) {}

TNamedEvent::~TNamedEvent()
{
    Close();
}

std::string TNamedEvent::PathFor(const std::string& name)
{
    std::string file = FileNameFor(name);
    std::string dir = file.empty() ? std::string() : PrivateRuntimeDir();
    return dir.empty() ? std::string() : dir + "/" + file;
}

TNamedEvent::ECreate TNamedEvent::Create(int* error)
{
    *error = 0;
    if (m_file.IsOpen())
        return ECreate::AlreadyExists;
    const std::string path = PathFor(m_name);
    TPrivateFile file;
    if (path.empty() || !file.Open(path, EPrivateAccess::ReadWrite)) {
        *error = path.empty() ? ENOENT : errno;
        return ECreate::Failed;
    }
    const int lockError = TakeExclusiveLock(file);
    if (lockError != 0) {
        *error = lockError;
        return lockError == EWOULDBLOCK ? ECreate::AlreadyExists : ECreate::Failed;
    }
    m_file = std::move(file);
    // A crashed owner may have left "1" behind, so the marker is emptied once the lock is held.
    if (!Reset()) {
        *error = errno;
        Close();
        return ECreate::Failed;
    }
    return ECreate::Created;
}

bool TNamedEvent::Set()
{
    return m_file.WriteAt(0, "1", 1);
}

bool TNamedEvent::Reset()
{
    return m_file.Truncate(0);
}

void TNamedEvent::Close()
{
    if (!m_file.IsOpen())
        return;
    // Emptied before the lock goes; afterwards the marker may already belong to another creator.
    Reset();
    m_file.Close();
}

bool TNamedEvent::IsPresent(const std::string& name)
{
    return OpenIfHeld(name).IsOpen();
}

bool TNamedEvent::IsSet(const std::string& name)
{
    const TPrivateFile file = OpenIfHeld(name);
    char value = 0;
    // An empty marker yields no byte, which reads as not set.
    return file.IsOpen() && file.ReadAt(0, &value, 1) == 1 && value == '1';
}

} // namespace platform
