/*
 * Turns a download description into compact JSON and back, so that a download can be rebuilt from
 * stored text. Reading fills the fields first and then applies the same completeness test that
 * callers can use, so an incomplete record is refused although its fields have been set.
 */
#include "library/TZavDownloadTaskInfo.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kMaxDeviceType = 4;

} // namespace

bool TZavDownloadTaskInfo::IsValid() const
{
    return !goodsId.isEmpty() && !deviceId.isEmpty() && !deviceMediaFormat.isEmpty() && !deviceDownloadPath.isEmpty()
           && !downloadPath.isEmpty() && deviceType != 0;
}

QByteArray TZavDownloadTaskInfo::ToJson() const
{
    const QJsonObject object{{QStringLiteral("goodsId"), goodsId},
                             {QStringLiteral("deviceId"), deviceId},
                             {QStringLiteral("deviceType"), deviceType},
                             {QStringLiteral("deviceMediaFormat"), deviceMediaFormat},
                             {QStringLiteral("deviceDownloadPath"), deviceDownloadPath},
                             {QStringLiteral("downloadPath"), downloadPath},
                             {QStringLiteral("userId"), userId}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool TZavDownloadTaskInfo::FromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // The fields keep their earlier values on this return.
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    // A missing key or one of another type reads as an empty string, which IsValid refuses for
    // every text field but userId.
    goodsId = object.value(QStringLiteral("goodsId")).toString();
    deviceId = object.value(QStringLiteral("deviceId")).toString();
    const int type = object.value(QStringLiteral("deviceType")).toInt();
    // 3 stays 3, while 7 or -1 becomes 0, and a type of 0 makes the record invalid.
    deviceType = type >= 0 && type <= kMaxDeviceType ? type : 0;
    deviceMediaFormat = object.value(QStringLiteral("deviceMediaFormat")).toString();
    deviceDownloadPath = object.value(QStringLiteral("deviceDownloadPath")).toString();
    downloadPath = object.value(QStringLiteral("downloadPath")).toString();
    userId = object.value(QStringLiteral("userId")).toString();
    return IsValid();
}
