#pragma once

#include <QThread>

class TPdfDocument;

// The thread on which a newly opened book is read and laid out.
class TPdfDocLoader : public QThread
{
    Q_OBJECT
public:
    // Stop logs when the load takes longer than this to end.
    static constexpr int kSlowStopMs = 2000;

    explicit TPdfDocLoader(QObject* parent = nullptr);
    ~TPdfDocLoader() override;

    // Only while the loader is not running.
    void SetDocument(TPdfDocument* document);
    // Stops the load and returns once the thread has ended.
    void Stop();

protected:
    void run() override;

private:
    TPdfDocument* mDocument = nullptr;
};
