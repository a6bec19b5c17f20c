/*
 * Puts a Qt message handler in front of the earlier one and keeps the messages in a process-wide
 * list under a mutex, so every TLogSpy object reads and clears the same lines.
 */
#include "tests/support/TLogSpy.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // Released before the earlier handler runs, so a slow handler does not keep other threads
        // off the list.
        QMutexLocker lock(&g_mutex);
        g_lines.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

void TLogSpy::Install()
{
    g_previous = qInstallMessageHandler(Collect);
}

TLogSpy::~TLogSpy()
{
    if (g_previous)
        qInstallMessageHandler(g_previous);
}

QStringList TLogSpy::Lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

bool TLogSpy::Contains(const QString& text) const
{
    return Count(text) > 0;
}

int TLogSpy::Count(const QString& text) const
{
    int count = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one.
    for (const QString& line : Lines())
        count += line.contains(text) ? 1 : 0;
    return count;
}

void TLogSpy::Clear()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}
