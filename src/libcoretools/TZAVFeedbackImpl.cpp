/*
 * Turns a feedback report into an upload task. Check validates the text and loads the pictures
 * into memory, ReportFeedback builds the task from them and starts it, and the uploader's signals
 * are passed on unchanged. The status returned by ReportFeedback covers only the check and the
 * queueing.
 */
#include "libcoretools/TZAVFeedbackImpl.h"

#include "libcoretools/TZAVCommonSettings.h"
#include "libcoretools/TZAVUploadImpl.h"
#include "libcoretools/TZAVUploadTaskFeedback.h"

#include <QDebug>
#include <QFileInfo>

namespace {
// 3 * 1024 * 1024 bytes, applied to each picture and not to their sum.
constexpr qint64 kMaxPictureBytes = 3145728;

// Judges by the file name alone: "a.PNG" passes because case is ignored, while "a.jpeg" does not.
bool IsPicture(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("png") || suffix == QLatin1String("gif");
}
} // namespace

TZAVFeedbackImpl::TZAVFeedbackImpl(QObject* parent) : QObject(parent), m_upload(new TZAVUploadImpl)
{
    connect(m_upload, &TZAVUploadImpl::SigStateChanged, this, &TZAVFeedbackImpl::SigStateChanged);
    // The string form picks the two-argument progress signal by its signature.
    connect(m_upload, SIGNAL(SigProgressChanged(qint64, qint64)), this, SIGNAL(SigProgressChanged(qint64, qint64)));
}

TZAVFeedbackImpl::~TZAVFeedbackImpl()
{
    disconnect(m_upload, nullptr, this, nullptr);
    // The uploader was created without a parent, so it must be deleted here.
    delete m_upload;
}

EZAVFeedbackStatus TZAVFeedbackImpl::Check(const TZAVFeedbackParam& param, QList<TZAVUploadFile>& files)
{
    files.clear();
    if (param.content.trimmed().isEmpty())
        return EZAVFeedbackStatus::EmptyContent;
    for (const QString& path : param.files) {
        TZAVUploadFile file;
        const TZAVUploadFile::ERead read = TZAVUploadFile::Read(path, kMaxPictureBytes, file);
        if (read == TZAVUploadFile::ERead::NotAFile) {
            qCritical().noquote() << "TZAVFeedbackImpl::Check file is unexistes , file path: " << path;
            return EZAVFeedbackStatus::FileMissing;
        }
        if (read == TZAVUploadFile::ERead::TooLarge) {
            qCritical() << "TZAVFeedbackImpl::Check feedback each file size is limit 3M.";
            return EZAVFeedbackStatus::FileTooLarge;
        }
        // Tested after the read, so a missing text file is reported as missing, not as the wrong
        // type.
        if (!IsPicture(path))
            return EZAVFeedbackStatus::NotAPicture;
        files.append(file);
    }
    return EZAVFeedbackStatus::Accepted;
}

QList<TZAVUploadFile> TZAVFeedbackImpl::ReadFiles(const QStringList& paths)
{
    QList<TZAVUploadFile> files;
    for (const QString& path : paths) {
        TZAVUploadFile file;
        if (TZAVUploadFile::Read(path, kMaxPictureBytes, file) == TZAVUploadFile::ERead::Read)
            files.append(file);
        else
            qWarning().noquote() << "TZAVFeedbackImpl feedback file unexistence, filepath:" << path;
    }
    return files;
}

EZAVFeedbackStatus TZAVFeedbackImpl::ReportFeedback(const TZAVFeedbackParam& param)
{
    QList<TZAVUploadFile> files;
    const EZAVFeedbackStatus status = Check(param, files);
    if (status != EZAVFeedbackStatus::Accepted)
        return status;
    // Built anew for each report, so a changed server address applies from the next one.
    m_url = TZAVCommonSettings::FeedbackServerUrl() + QStringLiteral("/feedback/clientdata");
    auto* task = new TZAVUploadTaskFeedback(m_url, param, files);
    m_taskId = m_upload->AddTask(task);
    // A negative id means the uploader did not take the task, so it is still owned here and must
    // be deleted.
    if (m_taskId < 0) {
        delete task;
        return EZAVFeedbackStatus::Unavailable;
    }
    m_upload->StartTask(m_taskId);
    return EZAVFeedbackStatus::Accepted;
}
