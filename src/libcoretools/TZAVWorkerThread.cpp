#include "libcoretools/TZAVWorkerThread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>

#include <openssl/crypto.h>

TZAVWorkerThread::TZAVWorkerThread(QObject* owner) : m_thread(new QThread(owner)), m_context(new QObject)
{
    m_context->moveToThread(m_thread);
    // OpenSSL is started before the worker: its clean-up at exit then comes after the destructors
    // of statics made from here on (a manager held by one ends its worker then).
    OPENSSL_init_crypto(0, nullptr);
    // The worker hashes (and may speak TLS) with OpenSSL. Its state for this thread goes while
    // End still waits, after the last deferred deletion that may use it: the thread's own exit
    // can come after OpenSSL's clean-up at process exit, which then leaves it behind.
    QObject::connect(
        m_thread, &QThread::finished, m_context,
        [] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            OPENSSL_thread_stop();
        },
        Qt::DirectConnection);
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
        if (QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                m_context, [object] { delete object; }, Qt::BlockingQueuedConnection);
            return;
        }
        // Once the application object has gone (a manager ended by a static's destructor at
        // exit) the worker's loop delivers no event, and the call above would drop the deletion:
        // the worker stops first, then the object goes here.
        m_thread->quit();
        m_thread->wait();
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
