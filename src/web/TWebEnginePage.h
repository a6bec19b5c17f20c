#pragma once

#include <QUrl>
#include <QWebEnginePage>

// The shop view's page: guards leaving the payment provider's pages, refuses new windows and
// certificate errors, and lets no main-frame javascript: or file: navigation through but the
// one local pay page its view asked for.
class TWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    TWebEnginePage(QWebEngineProfile* profile, QObject* parent);

    QUrl GetCurrentUrl() const { return m_currentUrl; }
    void SetLeaveAllowance(int count) { m_leaveAllowance = count; }
    // The next main-frame navigation to exactly this file passes, once.
    void AllowLocalPageOnce(const QUrl& url) { m_allowedLocalPage = url; }
    void SetPayDomain(const QString& domain) { m_payDomain = domain; }
    // An empty domain is no domain: it is contained in nothing.
    bool IsOnPayDomain(const QString& urlText) const;

signals:
    void LoadingUrl(QString url);
    int RequestLeavePay();

public slots:
    void OnUrlChanged(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    bool certificateError(const QWebEngineCertificateError& error) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    bool IsRefusedScheme(const QUrl& url, bool isMainFrame);
    bool MayLeavePay(const QUrl& url);

    QUrl m_currentUrl;
    QUrl m_previousUrl;
    int m_leaveAllowance = 0;
    QUrl m_allowedLocalPage;
    QString m_payDomain;
};
