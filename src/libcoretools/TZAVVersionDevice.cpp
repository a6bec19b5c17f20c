/*
 * Gives each object its own TZAVVersionImpl for looking up pen firmware, so its record, local
 * version and download task are separate from those of other objects. Query lists the system names
 * of a product; Check takes one system name and the version to compare with, and its result feeds
 * IsHasNewVersion, the getters and Download. The implementation's signals are passed on as the
 * object's own.
 */
#include "libcoretools/TZAVVersionDevice.h"

#include "libcoretools/TZAVGuard.h"
#include "libcoretools/TZAVVersionImpl.h"

TZAVVersionDevice::TZAVVersionDevice(QObject* parent) : QObject(parent), m_impl(new TZAVVersionImpl)
{
    connect(m_impl, &TZAVVersionImpl::SigStateChanged, this, &TZAVVersionDevice::SigStateChanged);
    connect(m_impl, SIGNAL(SigProgressChanged(qint64, qint64)), this, SIGNAL(SigProgressChanged(qint64, qint64)));
}

TZAVVersionDevice::~TZAVVersionDevice()
{
    // The implementation has no parent, so it is deleted here. It lives as long as this object,
    // which is why the other methods use m_impl without a null test.
    disconnect(m_impl, nullptr, this, nullptr);
    TZAVGuard::Do("TZAVVersionDevice::~TZAVVersionDevice", [this] { delete m_impl; });
}

EZAVVersionStatus TZAVVersionDevice::Query(QString product, QList<QString>& systemNames)
{
    // systemNames is replaced only on Success; after Busy or an error the caller's list keeps its
    // old content.
    return TZAVGuard::Run("TZAVVersionDevice::Query", EZAVVersionStatus::NetworkError,
                          [&] { return m_impl->Query(product, systemNames); });
}

EZAVVersionStatus TZAVVersionDevice::Check(QString systemName, QString localVersion)
{
    return TZAVGuard::Run("TZAVVersionDevice::Check", EZAVVersionStatus::NetworkError, [&] {
        // The FirmwareCheck slot is shared by all objects: while one waits, Check on another gives
        // Busy and leaves that object's earlier record as it was.
        return m_impl->Check(TZAVVersionImpl::ERequest::FirmwareCheck, systemName, localVersion);
    });
}

bool TZAVVersionDevice::IsHasNewVersion()
{
    return TZAVGuard::Run("TZAVVersionDevice::IsHasNewVersion", false, [&] { return m_impl->IsHasNewVersion(); });
}

bool TZAVVersionDevice::IsForceUpgrde()
{
    return TZAVGuard::Run("TZAVVersionDevice::IsForceUpgrde", false, [&] { return m_impl->IsForceUpgrde(); });
}

EZAVVersionStatus TZAVVersionDevice::Download()
{
    return TZAVGuard::Run("TZAVVersionDevice::Download", EZAVVersionStatus::DownloadUnavailable,
                          [&] { return m_impl->Download(); });
}

void TZAVVersionDevice::Cancel()
{
    TZAVGuard::Do("TZAVVersionDevice::Cancel", [&] { m_impl->Cancel(); });
}

QString TZAVVersionDevice::GetDownloadPath()
{
    return TZAVGuard::Run("TZAVVersionDevice::GetDownloadPath", QString(), [&] { return m_impl->GetDownloadPath(); });
}

QString TZAVVersionDevice::GetDownloadMd5()
{
    return TZAVGuard::Run("TZAVVersionDevice::GetDownloadMd5", QString(), [&] { return m_impl->GetDownloadMd5(); });
}

QString TZAVVersionDevice::GetServerAddress()
{
    return TZAVGuard::Run("TZAVVersionDevice::GetServerAddress", QString(), [&] { return m_impl->GetServerAddress(); });
}

QString TZAVVersionDevice::GetVersionNum()
{
    return TZAVGuard::Run("TZAVVersionDevice::GetVersionNum", QString(), [&] { return m_impl->GetVersionNum(); });
}

QString TZAVVersionDevice::GetVersionDesc()
{
    return TZAVGuard::Run("TZAVVersionDevice::GetVersionDesc", QString(), [&] { return m_impl->GetVersionDesc(); });
}

void TZAVVersionDevice::SetServerAddrDebug(QString address)
{
    TZAVGuard::Do("TZAVVersionDevice::SetServerAddrDebug", [&] { m_impl->SetServerAddrDebug(address); });
}
