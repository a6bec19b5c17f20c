/*
 * Sends the preview requests through one shared access manager, so that they use the same cookies.
 * The three send methods take the request by value, complete their copy with headers and TLS
 * settings, and hand it to the manager, which returns a reply that is still running.
 */
#include "app/THttpCommon.h"

#include "app/TCommonApp.h"
#include "app/TInstanceHolder.h"
#include "app/TNetworkCookieJar.h"
#include "app/TSslSettings.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QNetworkReply>

namespace {
TInstanceHolder<THttpCommon> g_instance;
}

THttpCommon* THttpCommon::Instance()
{
    return g_instance.Get([] { return new THttpCommon(); });
}

void THttpCommon::Shutdown()
{
    g_instance.Reset();
}

THttpCommon::THttpCommon()
{
    m_manager.setCookieJar(new TNetworkCookieJar(this));
}

void THttpCommon::ShareCookieJar(QNetworkAccessManager* other)
{
    // The jar is fetched from the manager because no separate pointer to it is kept.
    QNetworkCookieJar* jar = m_manager.cookieJar();
    other->setCookieJar(jar);
    // setCookieJar makes the jar a child of the other manager, which would take it along
    // when it moves to its thread.
    jar->setParent(this);
}

QNetworkReply* THttpCommon::Get(QNetworkRequest request)
{
    PrepareTls(request);
    return m_manager.get(request);
}

QNetworkReply* THttpCommon::Post(QNetworkRequest request, const QJsonObject& body)
{
    // Replaces any content type the caller has set.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Indented);
    qDebug() << "THttpCommon::Post"
             << "Post :" << request.url().toString() << text;
    PrepareTls(request);
    return m_manager.post(request, text);
}

QNetworkReply* THttpCommon::PostForm(QNetworkRequest request)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    PrepareTls(request);
    // The body is empty, so any parameters have to be in the request's URL already.
    return m_manager.post(request, QByteArray());
}

void THttpCommon::PrepareTls(QNetworkRequest& request)
{
    // Other schemes pass through unchanged, without TLS settings.
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return;
    const QString appDir = TCommonApp::Instance()->GetAppDir();
    // With a program folder of "/opt/app" the extra certificate is "/opt/app/zav.crt"; with no
    // known folder the list is empty, rather than naming a file relative to the working directory.
    TSslSettings::Apply(request, appDir.isEmpty() ? QStringList()
                                                  : QStringList{QDir(appDir).filePath(QStringLiteral("zav.crt"))});
}
