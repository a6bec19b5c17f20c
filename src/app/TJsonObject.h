#pragma once

#include <QByteArray>
#include <QJsonObject>

// Base of the JSON request and reply records: a held object that callers may use directly,
// written as compact JSON and filled from JSON text. Records with named fields override
// ToJson (put the fields into the held object, then call the base) and FromJson (call the
// base, then read the fields).
class TJsonObject
{
public:
    TJsonObject() = default;
    virtual ~TJsonObject();

    virtual QByteArray ToJson();
    // False for malformed text and for a document that is not an object; the held object is
    // then unchanged. Otherwise the held object is replaced by the parsed one.
    virtual bool FromJson(const QByteArray& text);

    QJsonObject m_jsonObject;
};
