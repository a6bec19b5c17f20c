#pragma once

#include "libcoretools/TZAVRegedit.h"
#include "tests/fakes/TFakeServices.h"

#include <QList>
#include <QPair>
#include <QString>

// The library's four service addresses ("Common" settings) with the stand-in's address of each.
inline QList<QPair<QString, QString>> CommonAddressesOf(const TFakeServices& fakes)
{
    return {{QStringLiteral("MonitorServerUrl"), fakes.BaseUrl(QStringLiteral("mon"))},
            {QStringLiteral("FeedbackServerUrl"), fakes.BaseUrl(QStringLiteral("feedback"))},
            {QStringLiteral("UpgradeServerUrl"), fakes.BaseUrl(QStringLiteral("upgrade"))},
            {QStringLiteral("CollectServerUrl"), fakes.BaseUrl(QStringLiteral("collect"))}};
}

// Points the library's four service addresses (of an accepted TZAVSupport::Create) at a running
// stand-in.
inline void PointCommonAddressesAt(const TFakeServices& fakes)
{
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    for (const auto& address : CommonAddressesOf(fakes))
        TZAVRegedit::SetValue(address.first, address.second);
    TZAVRegedit::EndGroup();
}
