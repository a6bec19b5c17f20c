/*
 * Forwards the calls of the program's process-wide update object to one TZAVVersionImpl, which it
 * owns and creates in the constructor. Calls go through TZAVGuard along with the same status or
 * empty value that the lambda gives when m_impl is null. A client calls Check first, then
 * IsHasNewVersion and Download, and Install once the download has ended, since each step reads
 * what an earlier one left in the implementation. State and progress come back as this object's
 * own signals.
 */
#include "libcoretools/TZAVVersion.h"

#include "libcoretools/TZAVGuard.h"
#include "libcoretools/TZAVSupportImpl.h"
#include "libcoretools/TZAVVersionImpl.h"

TZAVVersion& TZAVVersion::Instance()
{
    static TZAVVersion instance;
    return instance;
}

TZAVVersion::TZAVVersion() : m_impl(new TZAVVersionImpl)
{
    connect(m_impl, &TZAVVersionImpl::SigStateChanged, this, &TZAVVersion::SigStateChanged);
    // Matched by text at run time: a changed parameter list would still compile, but progress
    // would no longer arrive.
    connect(m_impl, SIGNAL(SigProgressChanged(qint64, qint64)), this, SIGNAL(SigProgressChanged(qint64, qint64)));
}

TZAVVersion::~TZAVVersion()
{
    Release();
}

// Also run by the destructor, where the null test lets a second run pass. Nothing creates m_impl
// again, so from here on the queries answer with their fallbacks and Cancel does nothing.
void TZAVVersion::Release()
{
    if (!m_impl)
        return;
    // Cut first, so that a signal sent while the implementation is being deleted does not reach
    // clients.
    disconnect(m_impl, nullptr, this, nullptr);
    TZAVGuard::Do("TZAVVersion::Release", [this] { delete m_impl; });
    m_impl = nullptr;
}

EZAVVersionStatus TZAVVersion::Check()
{
    return TZAVGuard::Run("TZAVVersion::Check", EZAVVersionStatus::NetworkError, [&] {
        // ProgramCheck has a waiting slot of its own, so a pen's firmware check under way does not
        // make this one Busy.
        return m_impl ? m_impl->Check(TZAVVersionImpl::ERequest::ProgramCheck, TZAVSupportImpl::SystemName(),
                                      TZAVSupportImpl::Param().version)
                      : EZAVVersionStatus::NetworkError;
    });
}

EZAVVersionStatus TZAVVersion::Install()
{
    return TZAVGuard::Run("TZAVVersion::Install", EZAVVersionStatus::InstallerMissing,
                          [&] { return m_impl ? m_impl->Install() : EZAVVersionStatus::InstallerMissing; });
}

bool TZAVVersion::IsHasNewVersion()
{
    return TZAVGuard::Run("TZAVVersion::IsHasNewVersion", false, [&] { return m_impl && m_impl->IsHasNewVersion(); });
}

bool TZAVVersion::IsForceUpgrde()
{
    return TZAVGuard::Run("TZAVVersion::IsForceUpgrde", false, [&] { return m_impl && m_impl->IsForceUpgrde(); });
}

EZAVVersionStatus TZAVVersion::Download()
{
    return TZAVGuard::Run("TZAVVersion::Download", EZAVVersionStatus::DownloadUnavailable,
                          [&] { return m_impl ? m_impl->Download() : EZAVVersionStatus::DownloadUnavailable; });
}

void TZAVVersion::Cancel()
{
    TZAVGuard::Do("TZAVVersion::Cancel", [&] {
        if (m_impl)
            m_impl->Cancel();
    });
}

QString TZAVVersion::GetDownloadPath()
{
    return TZAVGuard::Run("TZAVVersion::GetDownloadPath", QString(),
                          [&] { return m_impl ? m_impl->GetDownloadPath() : QString(); });
}

QString TZAVVersion::GetDownloadMd5()
{
    return TZAVGuard::Run("TZAVVersion::GetDownloadMd5", QString(),
                          [&] { return m_impl ? m_impl->GetDownloadMd5() : QString(); });
}

QString TZAVVersion::GetServerAddress()
{
    return TZAVGuard::Run("TZAVVersion::GetServerAddress", QString(),
                          [&] { return m_impl ? m_impl->GetServerAddress() : QString(); });
}

QString TZAVVersion::GetVersionNum()
{
    return TZAVGuard::Run("TZAVVersion::GetVersionNum", QString(),
                          [&] { return m_impl ? m_impl->GetVersionNum() : QString(); });
}

QString TZAVVersion::GetVersionDesc()
{
    return TZAVGuard::Run("TZAVVersion::GetVersionDesc", QString(),
                          [&] { return m_impl ? m_impl->GetVersionDesc() : QString(); });
}

void TZAVVersion::SetServerAddrDebug(QString address)
{
    TZAVGuard::Do("TZAVVersion::SetServerAddrDebug", [&] {
        if (m_impl)
            m_impl->SetServerAddrDebug(address);
    });
}
