/*
 * Posts a feedback record as a multipart form: a JSON part named "content", then one part named
 * "file" for each attachment. Send, called when the task starts, assembles the form from Content
 * and PartNames; Judge later reads the status out of the JSON answer. The attachments were loaded
 * before the task was made, so sending opens no files.
 */
#include "libcoretools/TZAVUploadTaskFeedback.h"

#include "libcoretools/TZAVSupportImpl.h"
#include "libcoretools/TZAVTools.h"

#include <QHash>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <cmath>

namespace {
// Translates the client type into the number sent as "source": 7 becomes 2, and a type not listed
// becomes -1.
int SourceOf(int clientType)
{
    switch (clientType) {
    case 4:
        return 3;
    case 7:
        return 2;
    case 9:
        return 4;
    default:
        return -1;
    }
}

} // namespace

TZAVUploadTaskFeedback::TZAVUploadTaskFeedback(const QString& url, const TZAVFeedbackParam& record,
                                               const QList<TZAVUploadFile>& files, QObject* parent)
    : TZAVUploadTask(url, parent), m_record(record), m_files(files)
{
}

QJsonObject TZAVUploadTaskFeedback::Content() const
{
    QJsonObject content;
    // Client type and version are read when the request is built, not when the task is created.
    content.insert(QStringLiteral("source"), SourceOf(TZAVSupportImpl::Param().clientType));
    content.insert(QStringLiteral("string"), m_record.content);
    content.insert(QStringLiteral("version"), TZAVSupportImpl::Param().version);
    content.insert(QStringLiteral("name"), m_record.name);
    content.insert(QStringLiteral("phone"), m_record.phone);
    content.insert(QStringLiteral("qqnumber"), m_record.qqNumber);
    content.insert(QStringLiteral("mail"), m_record.mail);
    // A type made only of blanks gets the fixed text; any other is sent untrimmed.
    content.insert(QStringLiteral("type"),
                   m_record.type.trimmed().isEmpty() ? QStringLiteral("未定义") : m_record.type);
    content.insert(QStringLiteral("other"), m_record.other);
    content.insert(QStringLiteral("resolution"), TZAVTools::GetResolution());
    content.insert(QStringLiteral("disksize"), QString());
    content.insert(QStringLiteral("os"), QString());
    content.insert(QStringLiteral("osstring"), TZAVTools::GetOSName());
    content.insert(QStringLiteral("cptbrand"), QString());
    content.insert(QStringLiteral("mac"), QString());
    return content;
}

QStringList TZAVUploadTaskFeedback::PartNames() const
{
    // Counts how often each full name has occurred, so equal names stay apart: two files "a.png"
    // become "a_0.png" and "a_1.png".
    QHash<QString, int> given;
    QStringList names;
    for (const TZAVUploadFile& file : m_files) {
        // Only the last dot splits the name: "a.b.png" gives "a.b_0.png". Without a dot the suffix
        // is empty, and "notes" gives "notes_0.".
        const int dot = file.fileName.lastIndexOf(QLatin1Char('.'));
        const QString base = dot < 0 ? file.fileName : file.fileName.left(dot);
        const QString suffix = dot < 0 ? QString() : file.fileName.mid(dot + 1);
        const int n = given.value(file.fileName);
        given.insert(file.fileName, n + 1);
        // arg() applies to the literal alone, so a "%1" inside a file name is not taken for a
        // placeholder.
        names.append(TZAVUploadFile::HeaderSafeName(base + QStringLiteral("_%1.").arg(n) + suffix));
    }
    return names;
}

QNetworkReply* TZAVUploadTaskFeedback::Send(QNetworkAccessManager& manager, QNetworkRequest& request)
{
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart content;
    content.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"content\""));
    content.setBody(QJsonDocument(Content()).toJson(QJsonDocument::Indented));
    body->append(content);
    // Has one name per file in the order of m_files, so the same index serves both lists.
    const QStringList names = PartNames();
    for (int i = 0; i < m_files.size(); ++i) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\";filename=\"%1\"").arg(names.at(i)));
        part.setBody(m_files.at(i).data);
        body->append(part);
    }
    QNetworkReply* reply = manager.post(request, body);
    // The form is read while the upload runs, so it must live as long as the reply; as its child
    // it is deleted with it.
    if (reply)
        body->setParent(reply);
    else
        delete body;
    return reply;
}

EZAVUploadStatus TZAVUploadTaskFeedback::Judge(QNetworkReply& reply)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.readAll(), &error);
    // An answer that is not valid JSON, an empty one included, is not accepted.
    if (error.error != QJsonParseError::NoError)
        return EZAVUploadStatus::NotAccepted;
    const QJsonValue status = document.object().value(QStringLiteral("status"));
    const double number = status.toDouble(0);
    // Only a whole number other than 0 refuses the upload: status 1 gives NotAccepted, while 0,
    // 1.5, the text "1" or no status at all gives Finished.
    const bool whole = status.isDouble() && std::isfinite(number) && std::trunc(number) == number;
    return whole && number != 0 ? EZAVUploadStatus::NotAccepted : EZAVUploadStatus::Finished;
}
