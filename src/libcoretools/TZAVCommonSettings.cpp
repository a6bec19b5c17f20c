/*
 * Reads and writes the library's own settings under "Common/" through TZAVRegeditImpl. Server
 * addresses and the client identifier go through TextOrDefault, which supplies a function to make
 * a missing value. The other readers pass a plain default to FullValue.
 */
#include "libcoretools/TZAVCommonSettings.h"

#include "libcoretools/TZAVRegeditImpl.h"
#include "libcoretools/TZAVServerDefaults.h"
#include "libcoretools/TZAVTools.h"

namespace {

// Builds the full key, for example "Common/Debug" from "Debug".
QString CommonKey(const char* name)
{
    return QLatin1String("Common/") + QLatin1String(name);
}

// makeDefault is handed over as a function, not as a finished text, so calling it is left to
// TZAVRegeditImpl. This matters for ClientUUID, where a call makes a new identifier.
QString TextOrDefault(const char* name, QString (*makeDefault)())
{
    return TZAVRegeditImpl::Instance().TextOrStoreDefault(CommonKey(name), makeDefault);
}

} // namespace

QString TZAVCommonSettings::MonitorServerUrl()
{
    return TextOrDefault("MonitorServerUrl", &TZAVServerDefaults::MonitorServerUrl);
}

QString TZAVCommonSettings::FeedbackServerUrl()
{
    return TextOrDefault("FeedbackServerUrl", &TZAVServerDefaults::FeedbackServerUrl);
}

QString TZAVCommonSettings::UpgradeServerUrl()
{
    return TextOrDefault("UpgradeServerUrl", &TZAVServerDefaults::UpgradeServerUrl);
}

QString TZAVCommonSettings::CollectServerUrl()
{
    return TextOrDefault("CollectServerUrl", &TZAVServerDefaults::CollectServerUrl);
}

QString TZAVCommonSettings::ClientUUID()
{
    return TextOrDefault("ClientUUID", &TZAVTools::CreateUUID);
}

bool TZAVCommonSettings::Debug()
{
    // QVariant turns the texts "0", "false" and the empty text into false, and other texts into
    // true.
    return TZAVRegeditImpl::Instance().FullValue(CommonKey("Debug"), QStringLiteral("0")).toBool();
}

QString TZAVCommonSettings::UpdateLauncher()
{
    // An invalid QVariant converts to an empty text, so a missing command reads as empty.
    return TZAVRegeditImpl::Instance().FullValue(CommonKey("UpdateLauncher"), QVariant()).toString();
}

QString TZAVCommonSettings::SkinStyle()
{
    return TZAVRegeditImpl::Instance().FullValue(CommonKey("SkinStyle"), QVariant()).toString();
}

void TZAVCommonSettings::SetSkinStyle(const QString& name)
{
    TZAVRegeditImpl::Instance().SetFullValue(CommonKey("SkinStyle"), name);
}
