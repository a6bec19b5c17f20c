/*
 * Fronts one TZAVMD5Impl: task calls go to it through TZAVGuard with a fallback result, and its
 * signals are passed on as this object's own. Release deletes it and leaves m_impl null, which
 * each task call checks first. GetMD5 uses a static function and so does not depend on it.
 */
#include "libcoretools/TZAVMD5.h"

#include "libcoretools/TZAVGuard.h"
#include "libcoretools/TZAVMD5Impl.h"

TZAVMD5& TZAVMD5::Instance()
{
    static TZAVMD5 instance;
    return instance;
}

TZAVMD5::TZAVMD5() : m_impl(new TZAVMD5Impl(this))
{
    using TTaskProgress = void (TZAVMD5Impl::*)(int, qint64, qint64);
    using TAllProgress = void (TZAVMD5Impl::*)(qint64, qint64);
    // SigProgressChanged is overloaded on both sides, per task and in total, so the casts choose
    // which pair is joined.
    connect(m_impl, static_cast<TTaskProgress>(&TZAVMD5Impl::SigProgressChanged), this,
            static_cast<void (TZAVMD5::*)(int, qint64, qint64)>(&TZAVMD5::SigProgressChanged));
    connect(m_impl, static_cast<TAllProgress>(&TZAVMD5Impl::SigProgressChanged), this,
            static_cast<void (TZAVMD5::*)(qint64, qint64)>(&TZAVMD5::SigProgressChanged));
    connect(m_impl, &TZAVMD5Impl::SigStateChanged, this, &TZAVMD5::SigStateChanged);
}

TZAVMD5::~TZAVMD5()
{
    Release();
}

int TZAVMD5::CreateTask(const QString& path, bool flag)
{
    return TZAVGuard::Run("TZAVMD5::CreateTask", -1, [&] { return m_impl ? m_impl->CreateTask(path, flag) : -1; });
}

bool TZAVMD5::StartTask(int nID)
{
    return TZAVGuard::Run("TZAVMD5::StartTask", false, [&] { return m_impl && m_impl->StartTask(nID); });
}

bool TZAVMD5::StartTask()
{
    return TZAVGuard::Run("TZAVMD5::StartTask", false, [&] { return m_impl && m_impl->StartTask(); });
}

bool TZAVMD5::RemoveTask(int nID)
{
    return TZAVGuard::Run("TZAVMD5::RemoveTask", false, [&] { return m_impl && m_impl->RemoveTask(nID); });
}

bool TZAVMD5::RemoveTask()
{
    return TZAVGuard::Run("TZAVMD5::RemoveTask", false, [&] { return m_impl && m_impl->RemoveTask(); });
}

EZAVMD5Status TZAVMD5::GetMD5(const QString& path, bool flag, QString& strMD5)
{
    return TZAVGuard::Run("TZAVMD5::GetMD5", EZAVMD5Status::OpenFailed,
                          [&] { return TZAVMD5Impl::GetMD5(path, flag, strMD5); });
}

void TZAVMD5::Release()
{
    if (!m_impl)
        return;
    // Cut first, so nothing signalled during the deletion is passed on. The null pointer
    // afterwards makes a second Release, such as the destructor's, do nothing.
    disconnect(m_impl, nullptr, this, nullptr);
    TZAVGuard::Do("TZAVMD5::Release", [this] { delete m_impl; });
    m_impl = nullptr;
}
