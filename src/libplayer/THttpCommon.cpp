#include "libplayer/THttpCommon.h"

#include "libplayer/TNetworkCookieJar.h"
#include "libplayer/TProcessInstance.h"

namespace libplayer {

THttpCommon* THttpCommon::Instance()
{
    return TProcessInstance<THttpCommon>::Get();
}

THttpCommon::THttpCommon()
{
    auto* jar = new TNetworkCookieJar;
    m_manager.setCookieJar(jar);
    // Qt makes the jar a child of the access manager; it belongs to this object instead.
    jar->setParent(this);
}

} // namespace libplayer
