#pragma once

#include "web/EJsRequestType.h"

#include <QByteArray>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>
#include <QWidget>

// The web view the browser page drives, whatever engine is behind it. The two signals with a
// result are connected directly so that the receiver's answer reaches the emitter; with no
// receiver JsRequested gives an empty array and RequestLeavePay 0 (stay on the page).
class TWebView : public QWidget
{
    Q_OBJECT
public:
    explicit TWebView(QWidget* parent = nullptr);
    ~TWebView() override;

    virtual bool CanGoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void ClearHistory() = 0;
    virtual void ClearHistoryIfCannotGoBack() = 0;
    virtual void Load(const QString& url) = 0;
    virtual void Stop() = 0;
    virtual void Reload() = 0;
    virtual void RunJavaScript(const QString& script) = 0;
    virtual void AcceptLeavePayForOnce() = 0;
    virtual void ClearHistoryWhenNextLoadUrlFinished() = 0;
    virtual QUrl Url() = 0;

signals:
    void LoadingUrl(QString url);
    void LoadStarted();
    void LoadProgress(int progress);
    void LoadFinished(bool ok);
    void TitleChanged(QString title);
    void UrlChanged(QUrl url);
    void CookieAdded(QNetworkCookie cookie);
    QByteArray JsRequested(EJsRequestType type, QByteArray param);
    int RequestLeavePay();
};
