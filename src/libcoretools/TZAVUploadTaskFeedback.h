#pragma once

#include "libcoretools/TZAVFeedbackParam.h"
#include "libcoretools/TZAVUploadFile.h"
#include "libcoretools/TZAVUploadTask.h"

#include <QList>

// A feedback report as a multipart form: the content as JSON, then one part per checked picture.
class TZAVUploadTaskFeedback : public TZAVUploadTask
{
    Q_OBJECT

public:
    TZAVUploadTaskFeedback(const QString& url, const TZAVFeedbackParam& record, const QList<TZAVUploadFile>& files,
                           QObject* parent = nullptr);

    // The content part's JSON object.
    QJsonObject Content() const;
    // The part file names, in order: "<base>_<n>.<suffix>" with n counting equal names.
    QStringList PartNames() const;

protected:
    QNetworkReply* Send(QNetworkAccessManager& manager, QNetworkRequest& request) override;
    EZAVUploadStatus Judge(QNetworkReply& reply) override;
    const char* ErrorLine() const override { return "TZAVUploadTaskFeedback feedback error:"; }

private:
    TZAVFeedbackParam m_record;
    QList<TZAVUploadFile> m_files;
};
