/*
 * Offers two separate routes to stored values: the group and value calls go to the shared
 * TZAVRegeditImpl, while the item calls go straight to the platform's registry functions with a
 * full path. A group opened with BeginGroup therefore has no effect on the item calls.
 */
#include "libcoretools/TZAVRegedit.h"

#include "libcoretools/TZAVRegeditImpl.h"
#include "platform/qt/RegistryStore.h"

#include <QDebug>

// The prefix is held by the shared instance, so it outlasts this call and needs a matching
// EndGroup.
void TZAVRegedit::BeginGroup(const QString& prefix)
{
    TZAVRegeditImpl::Instance().BeginGroup(prefix);
}

void TZAVRegedit::EndGroup()
{
    TZAVRegeditImpl::Instance().EndGroup();
}

QVariant TZAVRegedit::GetValue(const QString& key, const QVariant& defaultValue)
{
    return TZAVRegeditImpl::Instance().Value(key, defaultValue);
}

void TZAVRegedit::SetValue(const QString& key, const QVariant& value)
{
    TZAVRegeditImpl::Instance().SetValue(key, value);
}

void TZAVRegedit::ClearGroup(const QString& group)
{
    TZAVRegeditImpl::Instance().Remove(group);
}

void TZAVRegedit::Clear() {}

void TZAVRegedit::CreateRegItem(const QString& path, const QString& key, const QString& value)
{
    platform::WriteRegistryValue(path, key, value);
}

// The same operation as CreateRegItem; it does not check whether the value exists.
void TZAVRegedit::WriteRegItem(const QString& path, const QString& key, const QString& value)
{
    CreateRegItem(path, key, value);
}

QString TZAVRegedit::ReadRegItem(const QString& path, const QString& key)
{
    return platform::ReadRegistryValue(path, key);
}

bool TZAVRegedit::DeleteRegItem(const QString& path, const QString& key)
{
    return platform::DeleteRegistryValue(path, key);
}

bool TZAVRegedit::DeleteRegChildKey(const QString& path)
{
    Q_UNUSED(path)
    qWarning() << "此操作比较危险，暂时不实现此功能";
    return false;
}

// All other members are static and there is no data, so assignment changes nothing.
TZAVRegedit& TZAVRegedit::operator=(const TZAVRegedit&)
{
    return *this;
}
