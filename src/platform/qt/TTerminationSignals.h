#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM, SIGINT and SIGHUP delivered as a Qt signal on the thread that owns this object, so a
// session logout or a kill by pid ends a Qt program through its event loop. One at a time per
// process; a second one stays inert and says so through Watching().
class TTerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

    bool Watching() const { return m_notifier != nullptr; }

signals:
    void SigSignalled(int number);

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace platform
