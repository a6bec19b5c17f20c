/*
 * Forwards the static skin calls to the one TZAVSkinImpl object, which holds the skin list and the
 * current name.
 */
#include "libcoretools/TZAVSkin.h"

#include "libcoretools/TZAVSkinImpl.h"

bool TZAVSkin::SetSkin(const QString& name)
{
    return TZAVSkinImpl::Instance().SetSkin(name);
}

bool TZAVSkin::LoadDefault(const QString& defaultName)
{
    return TZAVSkinImpl::Instance().LoadDefault(defaultName);
}

QString TZAVSkin::GetSkin()
{
    return TZAVSkinImpl::Instance().CurrentSkin();
}

QList<QString> TZAVSkin::GetSkins()
{
    return TZAVSkinImpl::Instance().Skins();
}

void TZAVSkin::DebugForQSS(QString)
{
    TZAVSkinImpl::Instance().ApplyDebugStyleSheets();
}

// Copies nothing, as the class has no data members.
TZAVSkin& TZAVSkin::operator=(const TZAVSkin&)
{
    return *this;
}
