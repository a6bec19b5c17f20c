/*
 * Takes a book from request to shown page. OnReceiveData stores a request's text and asks for the
 * window; OnDealWithReceiveData parses it later and calls OpenBook, which a dropped file reaches
 * at once. The page view reports the outcome through sigOpenFlag, on which OnOpenPdfFlag fills or
 * resets the tool bar. Both widgets are held by QPointer and tested before use, since either may
 * be deleted before this control.
 */
#include "pdf/TPDFReaderControl.h"

#include "pdf/TDeleteCacheFileThread.h"
#include "pdf/TMetaPartRecordFile.h"
#include "pdf/TPDFPageControlWidget.h"
#include "pdf/TPdfReaderWidget.h"
#include "pdf/TPdfSearchWidget.h"
#include "pdf/TPdfZoomWidget.h"
#include "platform/qt/JsonNumber.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

namespace {
TPDFReaderControl* gInstance = nullptr;
}

TPDFReaderControl* TPDFReaderControl::Create(TPdfReaderWidget* reader, TPDFPageControlWidget* toolBar)
{
    // The replaced control points at widgets that may be gone.
    delete gInstance;
    gInstance = new TPDFReaderControl(reader, toolBar);
    return gInstance;
}

TPDFReaderControl* TPDFReaderControl::Instance()
{
    return gInstance;
}

TPDFReaderControl::TPDFReaderControl(TPdfReaderWidget* reader, TPDFPageControlWidget* toolBar)
    : reader(reader), toolBar(toolBar)
{
    if (reader) {
        connect(reader, &TPdfReaderWidget::sigOpenFlag, this, &TPDFReaderControl::OnOpenPdfFlag);
        connect(reader, &TPdfReaderWidget::sigDragFileEnter, this, &TPDFReaderControl::OnDragFileEnter);
    }
}

TPDFReaderControl::~TPDFReaderControl()
{
    // Clears the global only while it names this object, so Instance() does not return a deleted
    // control.
    if (gInstance == this)
        gInstance = nullptr;
    if (cacheCleaner && cacheCleaner->isRunning()) {
        // quit() only ends an event loop; wait() is what holds the destructor until the thread has
        // returned.
        cacheCleaner->quit();
        cacheCleaner->wait();
    }
}

void TPDFReaderControl::OpenBook(const QString& filePath, const QString& fileName, const QString& md5Text,
                                 const QString& session, qint64 size)
{
    Q_UNUSED(fileName)
    if (!reader)
        return;
    if (open) {
        // The path goes first, so code that runs during the reset and the close finds no current
        // book.
        currentPath.clear();
        if (toolBar)
            toolBar->Reset();
        reader->Close();
        open = false;
    }
    // Stored before the open, so that slots called during it read the new book's values. A failed
    // open keeps them and leaves only the open flag false.
    currentPath = filePath;
    md5 = md5Text;
    sessionId = session;
    fileSize = size;
    reader->ShowLoadingMessage(QString::fromLocal8Bit("Opening..."), true);
    open = reader->Open(filePath, md5Text, session, QString::number(size));
}

// A shown book starts unrotated and without its areas, so the shared tool values start over.
void TPDFReaderControl::OnOpenPdfFlag(bool bOpen)
{
    if (!reader || !toolBar)
        return;
    if (!bOpen) {
        // No book: no page count of an earlier one stays in the tool bar.
        toolBar->Reset();
        return;
    }
    TPdfZoomWidget::ResetRotation();
    TPdfSearchWidget::ResetHotAreaToggle();
    toolBar->setEnabled(true);
    toolBar->SetPageCount(reader->PageCount());
    toolBar->SetCurrentPage(reader->CurrentPage());
    // ResetZoom and not Reset, which would also reset the page tool just filled.
    toolBar->ResetZoom();
}

void TPDFReaderControl::OnDownloadProgress(qlonglong received, qlonglong total)
{
    // Whole percent, rounded down: 2 of 3 bytes gives 66. An unknown total of 0 shows 0 and avoids
    // the division.
    const qint64 percent = total != 0 ? received * 100 / total : 0;
    if (reader)
        reader->SetLoadingText(tr("Loading progress:%1%").arg(percent));
}

void TPDFReaderControl::OnReceiveData(const QString& strData)
{
    // A repeat of the waiting request asks for no second window. Once the request has been dealt
    // with the stored text is empty, so the same text counts as new again.
    if (strData == pendingRequest)
        return;
    pendingRequest = strData;
    emit showWindow();
}

void TPDFReaderControl::OnDragFileEnter(const QString& filePath, const QString& fileName)
{
    // A dropped file brings no MD5, session or size.
    OpenBook(filePath, fileName, QString(), QString(), 0);
}

void TPDFReaderControl::OnDealWithReceiveData()
{
    const QJsonDocument document = QJsonDocument::fromJson(pendingRequest.toUtf8());
    // Malformed text yields a null document, so this test covers it as well as JSON that is not an
    // object.
    if (!document.isObject()) {
        pendingRequest.clear();
        return;
    }
    const QJsonObject request = document.object();
    const QString filePath = request.value(QStringLiteral("filePath")).toString();
    const QString fileName = request.value(QStringLiteral("fileName")).toString();
    md5 = request.value(QStringLiteral("MD5")).toString();
    // Must be set before CleanCacheOnce, which names the folder to keep after it.
    sessionId = request.value(QStringLiteral("sessionID")).toString();
    const QJsonValue size = request.value(QStringLiteral("fileSize"));
    // A size that JsonInteger does not accept is passed on as -1, which differs from the 0 of a
    // dropped file.
    qint64 requestSize = -1;
    if (!platform::JsonInteger(size, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                               &requestSize))
        requestSize = -1;
    CleanCacheOnce();
    if (!filePath.isEmpty()) {
        // Sent before OpenBook, so directly connected listeners run while the earlier book is
        // still open.
        emit changeBook();
        OpenBook(filePath, fileName, md5, sessionId, requestSize);
    }
    pendingRequest.clear();
}

// The cleaner keeps the request's session folder; its folder is the part-record file's, which
// names none, so the pass removes nothing.
void TPDFReaderControl::CleanCacheOnce()
{
    if (!firstRequest)
        return;
    const QString folder = TMetaPartRecordFile::Instance()->CacheFolder();
    const QStringList exclusions{QDir::toNativeSeparators(folder + QStringLiteral("/") + sessionId)};
    if (!cacheCleaner)
        cacheCleaner = new TDeleteCacheFileThread(this, folder, exclusions, 0);
    firstRequest = false;
    cacheCleaner->run();
}
