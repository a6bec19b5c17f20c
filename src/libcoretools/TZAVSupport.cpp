/*
 * Hands start-up and release on to TZAVSupportImpl and keeps exceptions from reaching the client.
 * A failure is only logged: both calls return nothing, so the client cannot tell from them that a
 * step failed.
 */
#include "libcoretools/TZAVSupport.h"

#include "libcoretools/TZAVSupportImpl.h"

#include <QDebug>
#include <exception>

void TZAVSupport::Create(TZAVSupportParam param)
{
    try {
        TZAVSupportImpl::Create(param);
    } catch (const std::exception& e) {
        qCritical() << "TZAVSupport::Create failed:" << e.what();
    } catch (...) {
        qCritical() << "TZAVSupport::Create failed";
    }
}

void TZAVSupport::Release()
{
    try {
        TZAVSupportImpl::Release();
    } catch (const std::exception& e) {
        qCritical() << "TZAVSupport::Release failed:" << e.what();
    } catch (...) {
        qCritical() << "TZAVSupport::Release failed";
    }
}

TZAVSupport& TZAVSupport::operator=(const TZAVSupport&)
{
    return *this;
}
