/*
 * Forwards feedback calls to an implementation object and passes its signals on. Release deletes
 * that object while the facade lives on, so the methods test the pointer before they use it.
 */
#include "libcoretools/TZAVFeedback.h"

#include "libcoretools/TZAVFeedbackImpl.h"
#include "libcoretools/TZAVGuard.h"

TZAVFeedback& TZAVFeedback::Instance()
{
    static TZAVFeedback instance;
    return instance;
}

TZAVFeedback::TZAVFeedback() : m_impl(new TZAVFeedbackImpl)
{
    connect(m_impl, &TZAVFeedbackImpl::SigStateChanged, this, &TZAVFeedback::SigStateChanged);
    connect(m_impl, &TZAVFeedbackImpl::SigProgressChanged, this, &TZAVFeedback::SigProgressChanged);
}

TZAVFeedback::~TZAVFeedback()
{
    Release();
}

EZAVFeedbackStatus TZAVFeedback::ReportFeedback(TZAVFeedbackParam param)
{
    return TZAVGuard::Run("TZAVFeedback::ReportFeedback", EZAVFeedbackStatus::Unavailable, [&] {
        if (!m_impl) {
            qWarning() << "TZAVFeedback::ReportFeedback not sent: released";
            return EZAVFeedbackStatus::Unavailable;
        }
        return m_impl->ReportFeedback(param);
    });
}

void TZAVFeedback::Release()
{
    if (!m_impl)
        return;
    // Cut first, so that nothing the implementation emits while it is being deleted reaches
    // listeners.
    disconnect(m_impl, nullptr, this, nullptr);
    TZAVGuard::Do("TZAVFeedback::Release", [this] { delete m_impl; });
    // Runs even if the deletion throws, since the guard swallows the exception; a second Release
    // then does nothing.
    m_impl = nullptr;
}

void TZAVFeedback::SetServerAddrDebug(QString address)
{
    if (m_impl)
        m_impl->SetServerAddrDebug(address);
}
