#pragma once

#include "platform/TMountWatch.h"

#include <QObject>

class QSocketNotifier;

namespace platform {

// The mount watch as a Qt signal on the thread that owns this object, for Qt programs.
class TMountWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TMountWatcher(QObject* parent = nullptr);
    ~TMountWatcher() override;

    bool Watching() const { return m_notifier != nullptr; }

signals:
    void SigMountsChanged();

private:
    TMountWatch m_watch;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
