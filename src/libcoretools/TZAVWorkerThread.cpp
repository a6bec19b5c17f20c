#include "libcoretools/TZAVWorkerThread.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>

TZAVWorkerThread::TZAVWorkerThread(QObject* owner) : m_thread(new QThread(owner)), m_context(new QObject)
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

QNetworkAccessManager* TZAVWorkerThread::AccessManager()
{
    if (!m_manager) {
        m_manager = new QNetworkAccessManager;
        m_manager->moveToThread(m_thread);
    }
    return m_manager;
}

void TZAVWorkerThread::SetCookieJar(QNetworkCookieJar* jar)
{
    if (!jar)
        return;
    jar->setParent(nullptr);
    jar->moveToThread(m_thread);
    QNetworkAccessManager* manager = AccessManager();
    Adopt(manager);
    QMetaObject::invokeMethod(
        manager, [manager, jar] { manager->setCookieJar(jar); }, Qt::QueuedConnection);
}

QNetworkCookieJar* TZAVWorkerThread::CookieJar()
{
    QNetworkAccessManager* manager = AccessManager();
    QNetworkCookieJar* jar = nullptr;
    if (m_thread->isRunning())
        QMetaObject::invokeMethod(
            m_context, [manager, &jar] { jar = manager->cookieJar(); }, Qt::BlockingQueuedConnection);
    else
        jar = manager->cookieJar();
    return jar;
}

void TZAVWorkerThread::End()
{
    DeleteNow(m_manager);
    m_manager = nullptr;
    if (!m_thread->isRunning())
        return;
    m_thread->quit();
    m_thread->wait();
}
