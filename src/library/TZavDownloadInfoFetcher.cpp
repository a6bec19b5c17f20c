/*
 * Finds the URL of a goods' file in two steps, a goods lookup and then a download request. Fetch
 * creates a plain QObject per request that serves as the key in m_requests, the parent of the
 * goods fetcher and the requester given to the HTTP manager, so both answers lead back to the same
 * record. The request body and the retry count belong to the object and not to a request, so one
 * Fetch should end before the next begins. Both outcomes are reported through SigFinished.
 */
#include "library/TZavDownloadInfoFetcher.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TNetworkErrorHelper.h"
#include "library/TZavGoodsInfoFetcher.h"

#include <QDebug>
#include <QJsonObject>
#include <QUrl>

namespace {

const char kSuccess[] = "00000000";

QString DownloadMessage(const QString& code)
{
    return TNetworkErrorHelper::Instance()->GetErrorMessage(TNetworkErrorHelper::DownloadCategory(), code);
}

} // namespace

TZavDownloadInfoFetcher::TZavDownloadInfoFetcher(QObject* parent) : QObject(parent)
{
    // The manager is shared, so the slot also hears answers to other objects' requests and has to
    // filter them by requester.
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this,
            &TZavDownloadInfoFetcher::OnReqeustFinished);
}

void TZavDownloadInfoFetcher::Fetch(const QString& goodsId, const QString& deviceId, const QString& mediaFormat,
                                    const QString& userId)
{
    auto* requester = new QObject(this);
    auto* goods = new TZavGoodsInfoFetcher(requester);
    connect(goods, &TZavGoodsInfoFetcher::SigFinished, this, &TZavDownloadInfoFetcher::OnFetchGoodsInfoFinished);
    TRequest request;
    request.goodsId = goodsId;
    request.deviceId = deviceId;
    request.mediaFormat = mediaFormat;
    request.userId = userId;
    // The record is stored before the lookup starts, so that an answer finds it however early it
    // comes.
    m_requests.insert(requester, request);
    m_retryCount = 0;
    goods->Fetch(goodsId);
}

bool TZavDownloadInfoFetcher::IsDownloadUrl(const QString& url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void TZavDownloadInfoFetcher::OnFetchGoodsInfoFinished(QMap<QString, TZavGoodsInfo> mapGoodsInfo)
{
    // The goods fetcher's parent is the requester, which is how the answer finds its request. The
    // fetcher is still emitting here, so it may only be deleted later.
    QObject* goods = sender();
    QObject* requester = goods ? goods->parent() : nullptr;
    if (goods)
        goods->deleteLater();
    const auto found = requester ? m_requests.find(requester) : m_requests.end();
    if (found == m_requests.end())
        return;
    const auto record = mapGoodsInfo.constFind(found->goodsId);
    if (record == mapGoodsInfo.constEnd()) {
        Fail(QStringLiteral("102"));
        return;
    }
    found->goodsInfo = record.value();
    QJsonObject& body = m_body.m_jsonObject;
    // Insert replaces the value of a key already there, so nothing of an earlier request stays in
    // the reused body.
    body.insert(QStringLiteral("goodsId"), found->goodsId);
    body.insert(QStringLiteral("deviceId"), found->deviceId);
    body.insert(QStringLiteral("mediaFormat"), found->mediaFormat);
    body.insert(QStringLiteral("needMediaFile"), true);
    body.insert(QStringLiteral("shopId"), found->goodsInfo.shopId);
    body.insert(QStringLiteral("source"), QStringLiteral("0"));
    body.insert(QStringLiteral("userId"), found->userId);
    Send(requester);
}

void TZavDownloadInfoFetcher::Send(QObject* requester)
{
    if (!THttpRequestManager::Instance()->Post(requester, TCommonApp::Instance()->GetResourceDownloadUrl(), m_body))
        Fail(QStringLiteral("101"));
}

void TZavDownloadInfoFetcher::Fail(const QString& code)
{
    // The message is set before the signal, so a receiver can read GetErrorString inside its slot.
    m_errorString = DownloadMessage(code);
    emit SigFinished(QString(), TZavGoodsInfo());
}

void TZavDownloadInfoFetcher::OnReqeustFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                                QString errorString, int statusCode, QByteArray data)
{
    Q_UNUSED(url)
    Q_UNUSED(error)
    Q_UNUSED(errorString)
    if (!m_requests.contains(requester))
        return;
    TJsonObject answer;
    const bool isObject = answer.FromJson(data);
    // The network error is not looked at: an answer without the success code counts as refused,
    // whatever the cause. A resultCode sent as a JSON number reads as an empty string and is
    // refused too.
    const QString resultCode = isObject ? answer.m_jsonObject.value(QStringLiteral("resultCode")).toString()
                                        : QString();
    if (resultCode != QLatin1String(kSuccess)) {
        // With a maximum of 3 there are up to four posts: three refusals raise the count to 3, and
        // the fourth ends the request. The body is posted again unchanged.
        if (m_retryCount < TCommonApp::Instance()->GetDownloadMaxRetry()) {
            ++m_retryCount;
            qWarning() << "TZavDownloadInfoFetcher::OnReqeustFinished"
                       << "request download fail,retry" << m_retryCount;
            Send(requester);
            return;
        }
        qWarning() << "TZavDownloadInfoFetcher::OnReqeustFinished"
                   << "request download fail count reach" << m_retryCount << "abort";
        m_requests.remove(requester);
        requester->deleteLater();
        // Without a result code the HTTP status plus 1000 is looked up instead, so 404 becomes
        // "1404".
        Fail(resultCode.isEmpty() ? QString::number(statusCode + 1000) : resultCode);
        return;
    }
    // Taking the record out first means a further answer for this requester is ignored.
    const TZavGoodsInfo goodsInfo = m_requests.take(requester).goodsInfo;
    requester->deleteLater();
    const QString fileUrl = FileUrlOf(answer.m_jsonObject.value(QStringLiteral("data")).toObject());
    emit SigFinished(fileUrl, goodsInfo);
}

QString TZavDownloadInfoFetcher::FileUrlOf(const QJsonObject& data) const
{
    const QString downloadUrl = data.value(QStringLiteral("downloadUrl")).toString();
    const QString resourceUrl = data.value(QStringLiteral("resourceUrl")).toString();
    QString fileUrl = downloadUrl;
    // resourceUrl is used only when downloadUrl is empty. It is joined to the server address as it
    // stands, so one of the two must bring the slash.
    if (fileUrl.isEmpty() && !resourceUrl.isEmpty())
        fileUrl = TCommonApp::Instance()->GetOpenServer() + resourceUrl;
    if (!IsDownloadUrl(fileUrl)) {
        qWarning() << "TZavDownloadInfoFetcher::OnReqeustFinished"
                   << "download url is empty";
        return QString();
    }
    return fileUrl;
}
