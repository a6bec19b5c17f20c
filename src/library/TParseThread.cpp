/*
 * Parses files on its own thread, where an event loop made in run() serves the queued calls until
 * SetQuit ends it.
 */
#include "library/TParseThread.h"

#include "content/TZavParsTool.h"
#include "content/records/TLocalGoodsInfo.h"

#include <QEventLoop>

TParseThread::TParseThread(QObject* parent) : QThread(parent), m_parsTool(new TZavParsTool())
{
    m_parsTool->moveToThread(this);
}

TParseThread::~TParseThread()
{
    delete m_parsTool;
    delete m_eventLoop;
}

void TParseThread::run()
{
    // The loop is kept until destruction, so a second run returns at once.
    if (m_eventLoop)
        return;
    m_eventLoop = new QEventLoop();
    m_eventLoop->exec();
}

void TParseThread::StartParseFile(QString filePath, TLocalGoodsInfo* result)
{
    const bool ok = m_parsTool->ParseFile(filePath, result);
    emit SigParseFileDone(filePath, ok);
}

void TParseThread::SetQuit()
{
    if (m_eventLoop)
        m_eventLoop->quit();
}
