#pragma once

#include <QString>
#include <QThread>

class QEventLoop;
class TZavParsTool;
struct TLocalGoodsInfo;

// The thread that reads goods files' descriptions, one at a time in arrival order. The object
// lives in the thread it controls, so StartParseFile runs there, queued.
class TParseThread : public QThread
{
    Q_OBJECT
public:
    explicit TParseThread(QObject* parent = nullptr);
    ~TParseThread() override;

public slots:
    // Writes only into result, which the caller leaves alone until SigParseFileDone.
    void StartParseFile(QString filePath, TLocalGoodsInfo* result);
    void SetQuit();

signals:
    void SigParseFileDone(QString filePath, bool ok);

protected:
    void run() override;

private:
    QEventLoop* m_eventLoop = nullptr;
    TZavParsTool* m_parsTool = nullptr;
};
