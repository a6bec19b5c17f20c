#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

// Counts the close sequence's "Uninit done" log lines of the process, passing every message on.
namespace UninitDoneCount {
inline std::atomic<int>& Count()
{
    static std::atomic<int> count{0};
    return count;
}

inline QtMessageHandler& Previous()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}

inline void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("TMainWindow::closeEvent")) && text.contains(QLatin1String("Uninit done")))
        ++Count();
    Previous()(type, context, text);
}

inline void Install()
{
    Previous() = qInstallMessageHandler(&Handler);
}
} // namespace UninitDoneCount
