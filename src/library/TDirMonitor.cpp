/*
 * Repeats passes over the folder until Stop is called, each comparing a fresh listing with what
 * earlier passes left. A new path first waits in m_pendingFiles while IsFileStable counts its
 * unchanged passes, then moves to m_knownFiles and is reported. Paths gone from the listing leave
 * both maps, but only known ones are reported as deleted.
 */
#include "library/TDirMonitor.h"

#include "platform/FileInUse.h"

#include <QDateTime>
#include <QDebug>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <chrono>

namespace {

constexpr int kPauseMs = 100;
constexpr int kStablePasses = 3;

} // namespace

TDirMonitor::TDirMonitor(const QString& dirPath, const QStringList& nameFilters, bool recursive, QObject* parent)
    : QThread(parent), m_dirPath(dirPath), m_nameFilters(nameFilters), m_recursive(recursive)
{
}

void TDirMonitor::Stop()
{
    {
        // Under the lock the flag cannot change between the pause's test of it and its sleep,
        // where the wake would be lost and the pause run its full time.
        std::lock_guard<std::mutex> lock(m_pauseMutex);
        m_quitFlag = true;
    }
    m_pauseWake.notify_all();
}

void TDirMonitor::run()
{
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    while (!m_quitFlag) {
        // Stop must not block on a slow listing, so the lock is free during the pass; a pass under
        // way is still finished.
        lock.unlock();
        Pass();
        lock.lock();
        m_pauseWake.wait_for(lock, std::chrono::milliseconds(kPauseMs), [this] { return m_quitFlag.load(); });
    }
}

QStringList TDirMonitor::ListFiles() const
{
    QStringList files;
    const QDirIterator::IteratorFlags flags = m_recursive ? QDirIterator::Subdirectories
                                                          : QDirIterator::NoIteratorFlags;
    QDirIterator it(m_dirPath, m_nameFilters, QDir::Files, flags);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

void TDirMonitor::Pass()
{
    const QStringList listed = ListFiles();
    const QSet<QString> present(listed.begin(), listed.end());
    // A folder that can no longer be listed gives an empty listing, so every known file is
    // reported as deleted.
    for (auto it = m_knownFiles.begin(); it != m_knownFiles.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        emit SigFileDeleted(it.key());
        it = m_knownFiles.erase(it);
    }
    // A pending file that left the listing unreported would keep its count for a later namesake.
    for (auto it = m_pendingFiles.begin(); it != m_pendingFiles.end();)
        it = present.contains(it.key()) ? std::next(it) : m_pendingFiles.erase(it);
    for (const QString& path : listed) {
        // A reported file is not tested again, so later changes to its content raise no signal.
        if (m_knownFiles.contains(path) || !IsFileStable(path))
            continue;
        m_knownFiles.insert(path, path);
        emit SigFileAdded(path);
    }
}

bool TDirMonitor::IsFileStable(const QString& filePath)
{
    const QFileInfo info(filePath);
    const qint64 size = info.size();
    // A copy may have created only the name so far; an empty file starts no count.
    if (size <= 0)
        return false;
    const qint64 modifiedMs = info.lastModified().toMSecsSinceEpoch();
    auto entry = m_pendingFiles.find(filePath);
    if (entry == m_pendingFiles.end()) {
        m_pendingFiles.insert(filePath, TPending{size, modifiedMs, 0});
        return false;
    }
    // Any change or foreign use starts the count again from the present size and time.
    if (HeldByOther(filePath) || size != entry->size || modifiedMs != entry->modifiedMs) {
        *entry = TPending{size, modifiedMs, 0};
        return false;
    }
    // First seen in pass 1, an undisturbed file counts 1, 2, 3 in passes 2 to 4 and is reported in
    // pass 4, at least 300 ms after the first.
    if (++entry->stableCount < kStablePasses)
        return false;
    m_pendingFiles.erase(entry);
    return true;
}

// Where the file system grants no leases, size stability alone decides.
bool TDirMonitor::HeldByOther(const QString& filePath)
{
    switch (platform::ProbeFileUse(QFile::encodeName(filePath).toStdString())) {
    case platform::EFileUse::Free:
    case platform::EFileUse::HeldHere: // our own reader (the player): size and time decide
        return false;
    case platform::EFileUse::Unknown:
        if (!m_leaseWarned) {
            m_leaseWarned = true;
            qWarning() << "TDirMonitor::IsFileStable" << m_dirPath << "cannot tell open files, size decides";
        }
        return false;
    // A file that vanished since the listing counts as held, so it is not reported as added.
    case platform::EFileUse::HeldByOther:
    case platform::EFileUse::Missing:
        break;
    }
    return true;
}
