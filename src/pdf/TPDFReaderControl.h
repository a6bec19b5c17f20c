#pragma once

#include <QObject>
#include <QPointer>

class TDeleteCacheFileThread;
class TPDFPageControlWidget;
class TPdfReaderWidget;

// Opens books in the page view on request (an open request's JSON text, a dropped file) and
// keeps the tool bar in step once a book has opened. One instance serves the process; a new one
// replaces and deletes the last.
class TPDFReaderControl : public QObject
{
    Q_OBJECT
public:
    static TPDFReaderControl* Create(TPdfReaderWidget* reader, TPDFPageControlWidget* toolBar);
    static TPDFReaderControl* Instance();
    ~TPDFReaderControl() override;

    void OpenBook(const QString& filePath, const QString& fileName, const QString& md5, const QString& sessionId,
                  qint64 fileSize);

    TPdfReaderWidget* Reader() const { return reader; }
    bool IsOpen() const { return open; }
    QString CurrentPath() const { return currentPath; }
    QString Md5() const { return md5; }
    QString SessionId() const { return sessionId; }
    qint64 FileSize() const { return fileSize; }
    TDeleteCacheFileThread* CacheCleaner() const { return cacheCleaner; }

signals:
    void showWindow();
    void changeBook();
    void close();

public slots:
    void OnOpenPdfFlag(bool bOpen);
    void OnDownloadProgress(qlonglong received, qlonglong total);
    void OnReceiveData(const QString& strData);
    void OnDragFileEnter(const QString& filePath, const QString& fileName);
    void OnDealWithReceiveData();

private:
    TPDFReaderControl(TPdfReaderWidget* reader, TPDFPageControlWidget* toolBar);
    void CleanCacheOnce();

    QPointer<TPdfReaderWidget> reader;
    QPointer<TPDFPageControlWidget> toolBar;
    bool open = false;
    QString currentPath;
    QString md5;
    QString sessionId;
    qint64 fileSize = 0;
    QString pendingRequest;
    TDeleteCacheFileThread* cacheCleaner = nullptr;
    bool firstRequest = true;
};
