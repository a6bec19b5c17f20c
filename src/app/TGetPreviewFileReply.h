#pragma once

#include "app/THttpReply.h"
#include "app/TPreviewFileItem.h"

#include <QList>
#include <QString>

// A preview-list request: its body parsed into the list of preview entries ("previewLists").
class TGetPreviewFileReply : public THttpReply
{
    Q_OBJECT
public:
    // Null for a null reply; the caller owns the new object.
    static TGetPreviewFileReply* Create(QNetworkReply* reply);

    // Stops the time-out and parses the body; false when it is not a JSON object (the list is
    // then empty). Also takes the result code "retCode".
    bool ParseResult();
    QList<TPreviewFileItem> GetPreviewList() const { return m_previewList; }
    using THttpReply::GetErrorMessage;
    // The text of the result code: "request time out!" after a time-out.
    QString GetErrorMessage() const { return THttpReply::GetErrorMessage(m_resultCode); }

private:
    explicit TGetPreviewFileReply(QNetworkReply* reply);

    QString m_resultCode;
    QList<TPreviewFileItem> m_previewList;
};
