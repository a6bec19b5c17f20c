#pragma once

#include <QByteArray>
#include <QJsonArray>

// Base of the JSON array records; the same contract as TJsonObject for a held array.
class TJsonArray
{
public:
    TJsonArray() = default;
    virtual ~TJsonArray();

    virtual QByteArray ToJson();
    // False for malformed text and for a document that is not an array; the held array is
    // then unchanged. Otherwise the held array is replaced by the parsed one.
    virtual bool FromJson(const QByteArray& text);

    QJsonArray m_jsonArray;
};
