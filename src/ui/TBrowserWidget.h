#pragma once

#include "web/EJsRequestType.h"
#include "widgets/TStackedChildWidget.h"

#include <QByteArray>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

class QWidget;
class TWebView;

// The page "url": the web shop in a web view, with a loading animation while pages load. It
// answers the shop scripts' image and loading requests and passes the others on, asks before
// the user leaves a payment page, keeps the view's cookies, reports a reached payment-success
// page, asks which goods an ISLI code page has, and sends the start-up record after the run's
// first finished load.
class TBrowserWidget : public TStackedChildWidget
{
    Q_OBJECT
public:
    explicit TBrowserWidget(QWidget* parent = nullptr);

    bool CanGoBack() override;
    bool CanGoForward() override;
    void GoBack() override;
    void GoForward() override;
    void Load(const QUrl& url) override;
    void Stop() override;
    void Close() override;

    // The counted loading animation: true while it shows.
    bool ShowLoading(bool show);

    TWebView* View() const { return m_view; }
    QWidget* LoadingWidget() const { return m_loadingWidget; }
    int LoadingCount() const { return m_loadingCount; }
    bool IsLoading() const { return m_loading; }
    // The web engine draws through the shared OpenGL context: where the display has none (the
    // offscreen platform), making a view would end the process, so no browser page is made.
    static bool CanShowWebPages();
    // The start-up record goes once per process; tests start over.
    static void ResetFirstLoadForTests();

signals:
    QByteArray JsRequested(EJsRequestType type, QByteArray param);

public slots:
    void OnLoadingUrl(QString url);
    void OnLoadStarted();
    void OnLoadProgress(int progress);
    void OnLoadFinished(bool ok);
    void OnTitleChanged(QString title);
    void OnUrlChanged(QUrl url);
    void OnCookieAdded(QNetworkCookie cookie);
    QByteArray OnJsRequested(EJsRequestType type, QByteArray param);
    int OnRequestLeavePay();
    void OnAcceptLeavePayForOnce();
    void OnClearHistoryWhenNextLoadUrlFinished();
    void OnPromptQQIsNotInstalled();
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ConnectView();
    void MakeLoadingWidget();
    void RequestIsliGoods();
    QByteArray AnswerImageRequest(const QByteArray& param);
    QByteArray AnswerShowLoading(const QByteArray& param);

    TWebView* m_view = nullptr;
    QWidget* m_loadingWidget = nullptr;
    bool m_loading = false;
    int m_loadingCount = 0;
};
