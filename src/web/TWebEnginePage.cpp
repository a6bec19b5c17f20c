/*
 * Decides which navigations may go ahead. The engine asks acceptNavigationRequest, which first
 * turns down refused schemes and then lets MayLeavePay judge whether a payment page is being left.
 * That judgement rests on the two URLs OnUrlChanged keeps, so the connection made in the
 * constructor is part of the rule.
 */
#include "web/TWebEnginePage.h"

#include <QDebug>
#include <QWebEngineCertificateError>

TWebEnginePage::TWebEnginePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::urlChanged, this, &TWebEnginePage::OnUrlChanged);
}

void TWebEnginePage::OnUrlChanged(const QUrl& url)
{
    // Should the engine report an empty URL between two pages, the page before stays the one left.
    if (!m_currentUrl.isEmpty() && m_currentUrl != url)
        m_previousUrl = m_currentUrl;
    m_currentUrl = url;
}

bool TWebEnginePage::IsOnPayDomain(const QString& urlText) const
{
    return !m_payDomain.isEmpty() && urlText.contains(m_payDomain, Qt::CaseInsensitive);
}

bool TWebEnginePage::IsRefusedScheme(const QUrl& url, bool isMainFrame)
{
    if (!isMainFrame)
        return false;
    if (url.scheme() == QLatin1String("javascript"))
        return true;
    if (url.scheme() != QLatin1String("file"))
        return false;
    // The match is exact and spent on use: a second navigation to the same file is refused until
    // AllowLocalPageOnce is called again.
    if (!m_allowedLocalPage.isEmpty() && url == m_allowedLocalPage) {
        m_allowedLocalPage.clear();
        return false;
    }
    return true;
}

// On pay page P, a clicked link to S arrives with P still current, so P is the page left. A host
// load of S has already moved P to m_previousUrl, and url == m_currentUrl picks it from there.
bool TWebEnginePage::MayLeavePay(const QUrl& url)
{
    // A load the host starts reports its target as the URL before it is decided; the page being
    // left is then the one before.
    const QUrl leaving = url == m_currentUrl ? m_previousUrl : m_currentUrl;
    if (!IsOnPayDomain(leaving.toString()))
        return true;
    const QString text = url.toString();
    if (text.contains(QLatin1String("cashierReturn"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("payment-jump"), Qt::CaseInsensitive))
        return true;
    // Return addresses have passed above without touching the allowance; it is spent only where
    // the user would otherwise be asked.
    if (m_leaveAllowance > 0) {
        --m_leaveAllowance;
        return true;
    }
    const int answer = RequestLeavePay();
    qInfo() << "TWebEnginePage::acceptNavigationRequest"
            << "RequestLeavePay" << answer;
    return answer != 0;
}

bool TWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    qInfo() << "TWebEnginePage::acceptNavigationRequest" << url << type << isMainFrame;
    if (isMainFrame)
        emit LoadingUrl(url.toString());
    if (IsRefusedScheme(url, isMainFrame)) {
        qWarning() << "TWebEnginePage::acceptNavigationRequest"
                   << "refused" << url.scheme() << "navigation";
        return false;
    }
    return MayLeavePay(url);
}

bool TWebEnginePage::certificateError(const QWebEngineCertificateError& error)
{
    qWarning() << "TWebEnginePage::certificateError"
               << "overridable" << error.isOverridable();
    return false;
}

QWebEnginePage* TWebEnginePage::createWindow(WebWindowType type)
{
    // The base class returns null here, so a request for a new window ends with the log line.
    QWebEnginePage* page = QWebEnginePage::createWindow(type);
    if (!page)
        qWarning() << "TWebEnginePage::createWindow" << type << "error:new window is not supported";
    return page;
}
