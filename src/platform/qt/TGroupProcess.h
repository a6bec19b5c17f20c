#pragma once

#include <QProcess>

namespace platform {

// A child process that leads a process group of its own, so that ending it also ends the helpers
// it starts (a launcher script and the program behind it).
class TGroupProcess : public QProcess
{
    Q_OBJECT
public:
    explicit TGroupProcess(QObject* parent = nullptr);
    ~TGroupProcess() override;

    // Kills every process of the child's group at once; nothing when it is not running.
    void KillGroup();

protected:
    void setupChildProcess() override;
};

} // namespace platform
