#pragma once

#include "library/TDownloadRecord.h"
#include "library/TPayRecord.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>

// Fetches the logged-in account's pay records and the download records, 100 rows a page, each
// kind as one list in one finished signal. A fetch always ends: on a short page, a page that is
// not JSON, a send the request layer refused, or after 1000 pages. GUI thread only.
class TPayRecordManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRows = 100;
    static constexpr int kMaxPages = 1000;

    static TPayRecordManager* Instance();
    static void Shutdown();
    ~TPayRecordManager() override;

    // Each starts a fetch unless one of its kind runs.
    void RequestPayRecords();
    void RequestDownloadRecords();

signals:
    void SigGetPayRecordFinished(QList<TPayRecord> records);
    void SigGetDownloadRecordFinished(QList<TDownloadRecord> records);

public slots:
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

private:
    template <typename TRecord> struct TFetch {
        bool busy = false;
        int askedPage = 0;
        QList<TRecord> records;
    };

    TPayRecordManager();
    void RequestPayRecordPage(int page, int rows);
    void RequestDownloadRecordPage(int page, int rows);
    void FinishPay();
    void FinishDownload();
    // The next page to ask for after this answer, or 0 when the fetch is complete.
    template <typename TRecord>
    static int TakePage(TFetch<TRecord>& fetch, const QByteArray& data, const QString& listKey, const QString& pageKey);

    TFetch<TPayRecord> m_pay;
    TFetch<TDownloadRecord> m_download;
};
