#pragma once

#include "libcoretools/TZAVRegedit.h"
#include "tests/fakes/TFakeServices.h"

#include <QString>

// Points the library's four service addresses ("Common" settings of an accepted
// TZAVSupport::Create) at a running stand-in.
inline void PointCommonAddressesAt(const TFakeServices& fakes)
{
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    TZAVRegedit::SetValue(QStringLiteral("MonitorServerUrl"), fakes.BaseUrl(QStringLiteral("mon")));
    TZAVRegedit::SetValue(QStringLiteral("FeedbackServerUrl"), fakes.BaseUrl(QStringLiteral("feedback")));
    TZAVRegedit::SetValue(QStringLiteral("UpgradeServerUrl"), fakes.BaseUrl(QStringLiteral("upgrade")));
    TZAVRegedit::SetValue(QStringLiteral("CollectServerUrl"), fakes.BaseUrl(QStringLiteral("collect")));
    TZAVRegedit::EndGroup();
}
