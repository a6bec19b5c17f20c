#pragma once

#include "web/TWebView.h"

#include <QList>
#include <QWebEngineFullScreenRequest>

class QWebEngineDownloadItem;
class QWebEngineHistoryItem;
class QWebEngineProfile;
class QWebEngineView;
class TFullScreenWindow;
class TWebChannelObject;
class TWebEnginePage;
class TWebEngineUrlRequestInterceptor;

// The web shop view over Qt WebEngine: an off-the-record profile of its own, the page with its
// navigation rules, and the script bridge published as "jsAccessObject" to the shop's origins
// only. While the shop is loaded, its own pages are routes handed to its script.
class TWebEngineView : public TWebView
{
    Q_OBJECT
public:
    explicit TWebEngineView(QWidget* parent = nullptr);
    ~TWebEngineView() override;

    bool CanGoBack() override;
    bool CanGoForward() override;
    void GoBack() override;
    void GoForward() override;
    void ClearHistory() override;
    void ClearHistoryIfCannotGoBack() override;
    void Load(const QString& url) override;
    void Stop() override;
    void Reload() override;
    void RunJavaScript(const QString& script) override;
    void AcceptLeavePayForOnce() override;
    void ClearHistoryWhenNextLoadUrlFinished() override;
    QUrl Url() override;

    // Whether a history item's URL may be gone back or forward to.
    bool CanUrlGobackOrForward(const QUrl& url) const;
    TWebEnginePage* Page() const { return m_page; }
    TWebChannelObject* Bridge() const { return m_bridge; }
    QWebEngineView* InnerView() const { return m_innerView; }
    TFullScreenWindow* FullScreenWindow() const { return m_fullScreenWindow; }
    bool IsShopLoaded() const { return m_shopLoaded; }

private slots:
    void OnLoadFinished(bool ok);
    void OnFullScreenRequested(QWebEngineFullScreenRequest request);

private:
    void SetUpProfile();
    void InstallGate();
    void ConnectPage();
    void LoadPayPage(const QUrl& url);
    void OnDownloadRequested(QWebEngineDownloadItem* download);
    bool RouteInShop(const QString& url);
    QList<QWebEngineHistoryItem> Filtered(const QList<QWebEngineHistoryItem>& items) const;
    QList<QWebEngineHistoryItem> FilteredBack() const;
    QList<QWebEngineHistoryItem> FilteredForward() const;

    QWebEngineView* m_innerView = nullptr;
    QWebEngineProfile* m_profile = nullptr;
    TWebEngineUrlRequestInterceptor* m_interceptor = nullptr;
    TWebEnginePage* m_page = nullptr;
    TWebChannelObject* m_bridge = nullptr;
    int m_pendingHistoryClear = 0;
    bool m_shopLoaded = false;
    TFullScreenWindow* m_fullScreenWindow = nullptr;
    QString m_payDomain;
};
