/*
 * Runs two independent paged fetches over the shared request manager, with one page outstanding
 * per kind. A request marks its fetch busy, empties its list and asks for page 1. The answer
 * returns through OnRequestFinished, which finds the fetch by URL and lets TakePage collect the
 * rows and choose between another page and the end. Failures get no signal of their own: the
 * finished signal then carries the rows collected so far.
 */
#include "library/TPayRecordManager.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TInstanceHolder.h"
#include "app/TJsonObject.h"
#include "device/TDeviceManager.h"
#include "library/TAccountRequest.h"
#include "library/TGoodsMetaTypes.h"
#include "library/TLoginManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>

namespace {

TInstanceHolder<TPayRecordManager> g_instance;

QString ReadyPenId()
{
    TDeviceManager* devices = TDeviceManager::Instance();
    // The lock is held until the id has been copied into the return value.
    QMutexLocker lock(devices->GetMutex());
    return devices->GetDeviceInfo()->GetDeviceId();
}

} // namespace

TPayRecordManager* TPayRecordManager::Instance()
{
    return g_instance.Get([] { return new TPayRecordManager(); });
}

void TPayRecordManager::Shutdown()
{
    g_instance.Reset();
}

TPayRecordManager::TPayRecordManager()
{
    TGoodsMetaTypes::Register();
    // Finished reports the answers of all requesters, so the slot has to pick out its own.
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this,
            &TPayRecordManager::OnRequestFinished);
}

TPayRecordManager::~TPayRecordManager() = default;

void TPayRecordManager::RequestPayRecords()
{
    if (m_pay.busy)
        return;
    m_pay.busy = true;
    m_pay.records.clear();
    RequestPayRecordPage(1, kRows);
}

void TPayRecordManager::RequestDownloadRecords()
{
    if (m_download.busy)
        return;
    m_download.busy = true;
    m_download.records.clear();
    RequestDownloadRecordPage(1, kRows);
}

void TPayRecordManager::RequestPayRecordPage(int page, int rows)
{
    TLoginManager* login = TLoginManager::Instance();
    // Tested again for each page: if the status changes midway, the fetch ends with the rows it
    // has. On page 1 the finished signal goes out before RequestPayRecords returns.
    if (login->GetLoginStatus() != LoginAccountPen)
        return FinishPay();
    m_pay.askedPage = page;
    const QString url = TAccountRequest::WithQuery(TCommonApp::Instance()->GetGoodsRecordUrl(),
                                                   {{QStringLiteral("page"), QString::number(page)},
                                                    {QStringLiteral("rows"), QString::number(rows)},
                                                    {QStringLiteral("userId"), login->GetCurrentUser().userId},
                                                    {QStringLiteral("deviceId"), ReadyPenId()},
                                                    {QStringLiteral("orderType"), QStringLiteral("1")}});
    // A refused send brings no answer, so the end is arranged here; otherwise busy would stay set
    // and block later fetches of this kind.
    if (!THttpRequestManager::Instance()->Get(this, TAccountRequest::For(url)))
        TAccountRequest::AnswerLater(this, [this] { FinishPay(); });
}

// Asks for one page without looking at the login status or naming a user in the query.
void TPayRecordManager::RequestDownloadRecordPage(int page, int rows)
{
    m_download.askedPage = page;
    const QString url = TAccountRequest::WithQuery(TCommonApp::Instance()->GetGoodsDownloadUrl(),
                                                   {{QStringLiteral("pageIndex"), QString::number(page)},
                                                    {QStringLiteral("pageRows"), QString::number(rows)},
                                                    {QStringLiteral("pageOrder"), QStringLiteral("1")}});
    if (!THttpRequestManager::Instance()->Get(this, TAccountRequest::For(url)))
        TAccountRequest::AnswerLater(this, [this] { FinishDownload(); });
}

void TPayRecordManager::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                          QString errorString, int statusCode, QByteArray data)
{
    // A failed request needs no branch of its own: a body that is not JSON ends the fetch in
    // TakePage, and JSON without the expected list counts as a short page.
    Q_UNUSED(error);
    Q_UNUSED(errorString);
    Q_UNUSED(statusCode);
    if (requester != this)
        return;
    const TCommonApp* store = TCommonApp::Instance();
    // The busy test drops an answer that arrives when no fetch of its kind is running.
    if (url.contains(store->GetGoodsRecordUrl(), Qt::CaseInsensitive) && m_pay.busy) {
        const int next = TakePage(m_pay, data, QStringLiteral("records"), QStringLiteral("page"));
        if (next > 0)
            RequestPayRecordPage(next, kRows);
        else
            FinishPay();
    } else if (url.contains(store->GetGoodsDownloadUrl(), Qt::CaseInsensitive) && m_download.busy) {
        const int next = TakePage(m_download, data, QStringLiteral("pageDataList"), QStringLiteral("pageIndex"));
        if (next > 0)
            RequestDownloadRecordPage(next, kRows);
        else
            FinishDownload();
    }
}

template <typename TRecord>
int TPayRecordManager::TakePage(TFetch<TRecord>& fetch, const QByteArray& data, const QString& listKey,
                                const QString& pageKey)
{
    TJsonObject answer;
    if (!answer.FromJson(data))
        return 0;
    const QJsonObject fields = answer.m_jsonObject.value(QStringLiteral("data")).toObject();
    const QJsonArray items = fields.value(listKey).toArray();
    for (const QJsonValue& item : items) {
        TRecord record;
        record.ReadJson(item.toObject());
        if (record.IsValid())
            fetch.records.append(record);
    }
    // Counts the rows received, not those kept: 100 rows with 2 invalid ones still make a full
    // page and lead to the next, while 99 rows end the fetch.
    if (items.size() < kRows)
        return 0;
    // A missing or stale page number would ask for the same page again and again.
    const int next = qMax(fields.value(pageKey).toInt(), fetch.askedPage) + 1;
    // The page number rises with each request: after asking for page 3, an answer naming page 0 or
    // 3 leads to 4. After page 1000, next is 1001 and the fetch ends.
    return next <= kMaxPages ? next : 0;
}

void TPayRecordManager::FinishPay()
{
    // Cleared before the signal, so that a slot connected directly can start the next fetch.
    m_pay.busy = false;
    emit SigGetPayRecordFinished(m_pay.records);
}

void TPayRecordManager::FinishDownload()
{
    m_download.busy = false;
    emit SigGetDownloadRecordFinished(m_download.records);
}
