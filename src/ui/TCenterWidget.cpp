#include "ui/TCenterWidget.h"

#include "player/TPlayerWidget.h"
#include "ui/TLicenseWidget.h"
#include "ui/TTestWidget.h"

#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "pdf/TZavPdfViewerWidget.h"
#include "player/TPlayerManager.h"
#include "ui/TBrowserWidget.h"
#include "ui/TDeviceWidget.h"
#include "ui/TDownloadWidget.h"
#include "ui/TFeedbackWidget.h"
#include "ui/TLinkActions.h"
#include "ui/TLinkRules.h"
#include "ui/TNoticePage.h"
#include "ui/TSettingWidget.h"
#include "widgets/TBubbleDialog.h"
#include "widgets/TStackedChildWidget.h"

#include <QDebug>

namespace {
const char* const kPageNames[] = {"devicemgr", "downloadmgr", "feedback", "license",
                                  "player",    "setting",     "test",     "url"};
} // namespace

TCenterWidget::TCenterWidget(QWidget* parent) : QStackedWidget(parent), m_actions(new TLinkActions(this))
{
    setObjectName(QStringLiteral("CenterWidget"));
    for (const char* name : kPageNames)
        m_pages.insert(QLatin1String(name), nullptr);
    RegisterDefaultPages();
    connect(m_actions, &TLinkActions::GetFocus, this, &TCenterWidget::GetFocus);
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    connect(hub, &TSignalBridgeManager::CloseCurrentPage, this, &TCenterWidget::OnCloseCurrentPage);
    connect(hub, &TSignalBridgeManager::RemoveAuthorityHistory, this, &TCenterWidget::OnRemoveAuthorityHistory);
    connect(TPlayerManager::Instance(), &TPlayerManager::PlayStatusChanged, this, &TCenterWidget::OnPlayStatusChanged);
}

namespace {
// The player page's plug-ins: its own, and those of the viewers above it, by category.
TPlayItemWidget* PlayerPlugIn(PlayerPluginCategory category, QStackedWidget* stack)
{
    switch (category) {
    case PPC_Pdf:
        return new TZavPdfViewerWidget(stack);
    default:
        return TPlayerWidget::DefaultPlugIn(category, stack);
    }
}
} // namespace

// The pages that exist so far; later pages enter their factories here.
void TCenterWidget::RegisterDefaultPages()
{
    RegisterPage(QStringLiteral("player"), [](TCenterWidget* host) -> TStackedChildWidget* {
        return new TPlayerWidget(host, nullptr, &PlayerPlugIn);
    });
    RegisterPage(QStringLiteral("license"),
                 [](TCenterWidget*) -> TStackedChildWidget* { return new TLicenseWidget(); });
    RegisterPage(QStringLiteral("test"), [](TCenterWidget*) -> TStackedChildWidget* { return new TTestWidget(); });
    RegisterPage(QStringLiteral("setting"),
                 [](TCenterWidget* host) -> TStackedChildWidget* { return new TSettingWidget(host); });
    RegisterPage(QStringLiteral("devicemgr"),
                 [](TCenterWidget* host) -> TStackedChildWidget* { return new TDeviceWidget(host); });
    RegisterPage(QStringLiteral("feedback"),
                 [](TCenterWidget* host) -> TStackedChildWidget* { return new TFeedbackWidget(host); });
    RegisterPage(QStringLiteral("url"), [](TCenterWidget* host) -> TStackedChildWidget* {
        if (!TBrowserWidget::CanShowWebPages()) {
            qWarning() << "TCenterWidget::GetPage"
                       << "no OpenGL context for the web engine: no web page";
            return nullptr;
        }
        auto* page = new TBrowserWidget(host);
        // Signal to signal, directly: the menu bar's and the column's answers reach the page.
        connect(page, &TBrowserWidget::JsRequested, host, &TCenterWidget::JsRequested, Qt::DirectConnection);
        return page;
    });
    RegisterPage(QStringLiteral("downloadmgr"),
                 [](TCenterWidget* host) -> TStackedChildWidget* { return new TDownloadWidget(host); });
}

bool TCenterWidget::RegisterPage(const QString& name, TPageFactory factory)
{
    const auto it = m_pages.constFind(name);
    if (it == m_pages.constEnd() || it.value())
        return false;
    m_factories.insert(name, std::move(factory));
    return true;
}

bool TCenterWidget::IsPageName(const QString& host)
{
    for (const char* name : kPageNames) {
        if (host == QLatin1String(name))
            return true;
    }
    return false;
}

TStackedChildWidget* TCenterWidget::GetPage(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("tavelo"), Qt::CaseInsensitive) != 0) {
        qInfo() << "TCenterWidget::GetPage"
                << "ignored: not a tavelo link" << url.scheme();
        return nullptr;
    }
    const QString host = url.authority().toLower();
    const auto it = m_pages.constFind(host);
    if (it == m_pages.constEnd()) {
        if (!m_actions->Perform(host, url))
            qInfo() << "TCenterWidget::GetPage"
                    << "ignored: unknown host" << host;
        return nullptr;
    }
    if (host == QLatin1String("url")) {
        const QUrl target(TLinkRules::DecodedValue(url, QStringLiteral("url")));
        const QString notice = ShopNotice(target);
        if (!notice.isEmpty())
            return Notice(notice, url);
        if (!TLinkRules::IsWebAddress(target)) {
            TLinkRules::Refuse(host, QStringLiteral("url is no http(s) address"));
            return nullptr;
        }
    }
    return it.value() ? it.value() : MakePage(host);
}

QString TCenterWidget::ShopNotice(const QUrl& target)
{
    TCommonApp* app = TCommonApp::Instance();
    // A link that is no web address is explained only by an unusable home server; else refused.
    if (!TLinkRules::IsWebAddress(target)) {
        const QString problem = app->ServerAddressProblem(QStringLiteral("homeserver"));
        return problem.isEmpty() ? QString() : tr("The shop cannot be reached: %1").arg(problem);
    }
    const QString refusal = app->GetWebEngineRefusal();
    return refusal.isEmpty() ? QString() : tr("The shop page is disabled: %1").arg(refusal);
}

TStackedChildWidget* TCenterWidget::Notice(const QString& text, const QUrl& url)
{
    qWarning() << "TCenterWidget::GetPage" << text << "- link" << url.toString();
    if (!m_notice) {
        m_notice = new TNoticePage(this);
        connect(m_notice, &TStackedChildWidget::UrlChanged, this, &TCenterWidget::UrlChanged);
        addWidget(m_notice);
    }
    m_notice->SetText(text);
    return m_notice;
}

TStackedChildWidget* TCenterWidget::MakePage(const QString& name)
{
    const TPageFactory factory = m_factories.value(name);
    TStackedChildWidget* page = factory ? factory(this) : nullptr;
    if (!page) {
        qInfo() << "TCenterWidget::GetPage"
                << "ignored: no page for" << name;
        return nullptr;
    }
    connect(page, &TStackedChildWidget::UrlChanged, this, &TCenterWidget::UrlChanged);
    m_pages.insert(name, page);
    addWidget(page);
    return page;
}

void TCenterWidget::GoToUrl(QUrl url)
{
    TStackedChildWidget* page = GetPage(url);
    if (!page)
        return;
    while (m_history.size() > m_index + 1)
        m_history.removeLast();
    if (m_index >= 0 && m_history.at(m_index) == page) {
        page->Load(url);
        return;
    }
    if (TStackedChildWidget* current = Current()) {
        current->Stop();
        current->Leave();
    }
    m_history.append(page);
    ++m_index;
    setCurrentWidget(page);
    page->Enter();
    page->Load(url);
}

bool TCenterWidget::ConfirmOutsideUrl(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("tavelo"), Qt::CaseInsensitive) != 0)
        return true;
    const QString question = TLinkActions::OutsideQuestion(url.authority().toLower(), url);
    if (question.isEmpty())
        return true;
    const bool yes = TLinkActions::AskOutside(question, window());
    qInfo() << "TCenterWidget::GoToOutsideUrl" << (yes ? "confirmed" : "declined") << url.authority();
    return yes;
}

void TCenterWidget::GoToOutsideUrl(QUrl url)
{
    if (ConfirmOutsideUrl(url))
        GoToUrl(url);
}

void TCenterWidget::SwitchTo(int index)
{
    Current()->Leave();
    m_index = index;
    TStackedChildWidget* page = Current();
    setCurrentWidget(page);
    page->Enter();
    emit UrlChanged(page->GetUrl());
}

void TCenterWidget::GoBack()
{
    TStackedChildWidget* current = Current();
    if (!current)
        return;
    if (current->CanGoBack())
        current->GoBack();
    else if (m_index > 0)
        SwitchTo(m_index - 1);
}

void TCenterWidget::GoForward()
{
    TStackedChildWidget* current = Current();
    if (!current)
        return;
    if (current->CanGoForward())
        current->GoForward();
    else if (m_index < m_history.size() - 1)
        SwitchTo(m_index + 1);
}

void TCenterWidget::OnCloseCurrentPage()
{
    if (m_index < 1)
        return;
    Current()->Leave();
    m_history.removeAt(m_index);
    --m_index;
    TStackedChildWidget* page = Current();
    setCurrentWidget(page);
    page->Enter();
    emit UrlChanged(page->GetUrl());
}

void TCenterWidget::OnRemoveAuthorityHistory(QString authority)
{
    TStackedChildWidget* page = m_pages.value(authority);
    if (!page)
        return;
    for (int i = m_history.size() - 1; i >= 0; --i) {
        if (i == m_index || m_history.at(i) != page)
            continue;
        m_history.removeAt(i);
        if (i < m_index)
            --m_index;
    }
}

void TCenterWidget::OnPlayStatusChanged(EPlayStatus status)
{
    switch (status) {
    case PlayListSent:
        GoToUrl(QUrl(QStringLiteral("tavelo://player")));
        break;
    case InvalidPlayFile:
        TBubbleDialog::ShowFailure(tr("Invalid file"), this);
        break;
    case ContentLoadingFailed:
        TBubbleDialog::ShowFailure(tr("Load content fail"), this);
        break;
    case InvalidContent:
        TBubbleDialog::ShowFailure(tr("Invalid content"), this);
        break;
    default:
        break;
    }
}

void TCenterWidget::CloseAllPages()
{
    for (TStackedChildWidget* page : qAsConst(m_pages)) {
        if (page)
            page->Close();
    }
}

QString TCenterWidget::CurrentPageName() const
{
    TStackedChildWidget* current = Current();
    if (!current)
        return QString();
    // The notice stands only for shop links so far.
    if (current == m_notice)
        return QStringLiteral("url");
    for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
        if (it.value() == current)
            return it.key();
    }
    return QString();
}
