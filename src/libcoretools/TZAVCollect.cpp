/*
 * Passes usage reports on to the one TZAVCollectImpl, with Unavailable as the guard's substitute
 * answer. A single record is wrapped in a list of one and takes the same path, while the debug
 * address goes there directly.
 */
#include "libcoretools/TZAVCollect.h"

#include "libcoretools/TZAVCollectImpl.h"
#include "libcoretools/TZAVGuard.h"

TZAVCollect::TZAVCollect() = default;

TZAVCollect::~TZAVCollect() = default;

EZAVCollectStatus TZAVCollect::ReportCollect(QList<TZAVCollectParam>& records)
{
    return TZAVGuard::Run("TZAVCollect::ReportCollect", EZAVCollectStatus::Unavailable,
                          [&] { return TZAVCollectImpl::Instance().ReportCollect(records); });
}

EZAVCollectStatus TZAVCollect::ReportCollect(TZAVCollectParam record)
{
    QList<TZAVCollectParam> records{record};
    return ReportCollect(records);
}

void TZAVCollect::SetServerAddrDebug(QString address)
{
    TZAVCollectImpl::Instance().SetServerAddrDebug(address);
}
