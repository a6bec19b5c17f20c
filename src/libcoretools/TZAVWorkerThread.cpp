#include "libcoretools/TZAVWorkerThread.h"

TZAVWorkerThread::TZAVWorkerThread(QObject* owner)
    : m_thread(new QThread(owner))
    , m_context(new QObject)
{
    m_context->moveToThread(m_thread);
}

TZAVWorkerThread::~TZAVWorkerThread()
{
    End();
    delete m_context;
}

void TZAVWorkerThread::Adopt(QObject* object)
{
    object->moveToThread(m_thread);
    if (!m_thread->isRunning())
        m_thread->start(QThread::InheritPriority);
}

void TZAVWorkerThread::DeleteNow(QObject* object)
{
    if (!object)
        return;
    if (m_thread->isRunning() && object->thread() == m_thread && QThread::currentThread() != m_thread) {
        QMetaObject::invokeMethod(
            m_context, [object] { delete object; }, Qt::BlockingQueuedConnection);
        return;
    }
    delete object;
}

void TZAVWorkerThread::End()
{
    if (!m_thread->isRunning())
        return;
    m_thread->quit();
    m_thread->wait();
}
