/*
 * Declares the upload task for usage records, which supplies the body, the verdict and the log
 * text while TZAVUploadTask runs the request.
 */
#pragma once

#include "libcoretools/TZAVCollectParam.h"
#include "libcoretools/TZAVUploadTask.h"

#include <QJsonArray>
#include <QList>

// Usage records as one JSON array, accepted by the answer 200.
class TZAVUploadTaskCollect : public TZAVUploadTask
{
    Q_OBJECT

public:
    TZAVUploadTaskCollect(const QString& url, const QList<TZAVCollectParam>& records, QObject* parent = nullptr);

    // Built anew from m_records at each call; needs no network.
    QJsonArray Body() const;

protected:
    QNetworkReply* Send(QNetworkAccessManager& manager, QNetworkRequest& request) override;
    EZAVUploadStatus Judge(QNetworkReply& reply) override;
    // Printed by OnError in front of Qt's own error text.
    const char* ErrorLine() const override { return "TZAVUploadTaskCollect Collect error:"; }

private:
    QList<TZAVCollectParam> m_records;
};
