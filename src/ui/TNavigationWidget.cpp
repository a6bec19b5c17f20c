/*
 * Builds the left column and routes its clicks to shop pages or to the pen's own pages, depending
 * on the login status. Pages that need an account ask for a login without one, and pages that need
 * a pen show a failure bubble without one. Clicks leave the highlight alone; it changes through
 * SetChecked and UnCheckAll. The download counter comes straight from the download manager's
 * signal. The cart counter takes a round trip: a login or a page's request starts QueryCartCount,
 * and OnRequestFinished reads the answer.
 */
#include "ui/TNavigationWidget.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TJsonObject.h"
#include "app/TSignalBridgeManager.h"
#include "library/TAccountRequest.h"
#include "library/TLoginManager.h"
#include "library/TZavDownloadManager.h"
#include "platform/qt/JsonNumber.h"
#include "ui/TNavigationItemWidget.h"
#include "widgets/TBubbleDialog.h"

#include <QDebug>
#include <QJsonValue>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// LoginAccountPen satisfies both this test and WithPen, since it stands for an account and a pen
// together.
bool WithAccount(ELoginStatus status)
{
    return status == LoginAccount || status == LoginAccountPen;
}

bool WithPen(ELoginStatus status)
{
    return status == LoginAnonymousPen || status == LoginAccountPen;
}
} // namespace

TNavigationWidget::TNavigationWidget(QWidget* parent) : TQssWidget(parent)
{
    setObjectName(QStringLiteral("NavigationWidget"));
    setFixedWidth(220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    AddItem(ENavRecommendCaption, nullptr);
    AddItem(ENavStore, &TNavigationWidget::OnStoreClicked);
    AddItem(ENavShops, &TNavigationWidget::OnShopClicked);
    layout->addSpacing(10);
    AddItem(ENavMyCaption, nullptr);
    AddItem(ENavDevice, &TNavigationWidget::OnDeviceClicked);
    AddItem(ENavDownload, &TNavigationWidget::OnDownloadClicked);
    AddItem(ENavOrder, &TNavigationWidget::OnOrderClicked);
    AddItem(ENavMessage, &TNavigationWidget::OnMessageClicked);
    AddItem(ENavCart, &TNavigationWidget::OnCartClicked);
    connect(TLoginManager::Instance(), &TLoginManager::LoginStatusChanged, this,
            &TNavigationWidget::OnLoginStatusChanged);
    connect(TZavDownloadManager::Instance(), &TZavDownloadManager::SigDownloadCountChanged, this,
            &TNavigationWidget::OnDownloadCountChanged);
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this,
            &TNavigationWidget::OnRequestFinished);
}

// Needs the column's layout to be installed already, because it appends to layout(); the order of
// calls is the order on screen. Captions come with a null slot and stay out of m_items, so the
// lookups, the highlight and the counters never touch them.
TNavigationItemWidget* TNavigationWidget::AddItem(ENavigationItemType type, void (TNavigationWidget::*slot)())
{
    auto* item = new TNavigationItemWidget(type, this);
    layout()->addWidget(item);
    if (slot) {
        m_items.append(item);
        connect(item, &TNavigationItemWidget::Clicked, this, slot);
    }
    return item;
}

int TNavigationWidget::CheckedItem() const
{
    for (TNavigationItemWidget* item : m_items) {
        if (item->IsItemChecked())
            return item->GetType();
    }
    return -1;
}

TNavigationItemWidget* TNavigationWidget::Item(ENavigationItemType type) const
{
    for (TNavigationItemWidget* item : m_items) {
        if (item->GetType() == type)
            return item;
    }
    return nullptr;
}

// At most one entry type ends up checked. A type that is not in m_items, such as a caption, clears
// the highlight altogether. Items already in the right state are skipped to spare them a needless
// font change.
void TNavigationWidget::SetChecked(ENavigationItemType type)
{
    for (TNavigationItemWidget* item : m_items) {
        const bool checked = item->GetType() == type;
        if (item->IsItemChecked() != checked)
            item->SetItemChecked(checked);
    }
}

void TNavigationWidget::UnCheckAll()
{
    for (TNavigationItemWidget* item : m_items) {
        if (item->IsItemChecked())
            item->SetItemChecked(false);
    }
}

void TNavigationWidget::SetCount(ENavigationItemType type, int count)
{
    for (TNavigationItemWidget* item : m_items) {
        if (item->GetType() == type)
            item->SetCount(count);
    }
}

// A request of another type is ignored, and the result is empty in either case; the new count
// arrives later through OnRequestFinished.
QByteArray TNavigationWidget::OnJsRequested(EJsRequestType type, QByteArray param)
{
    Q_UNUSED(param);
    if (type == EUpdateCartNumber)
        QueryCartCount();
    return QByteArray();
}

void TNavigationWidget::OnStoreClicked()
{
    TSignalBridgeManager::Instance()->OpenWebPage(TCommonApp::Instance()->GetHomePage());
}

void TNavigationWidget::OnShopClicked()
{
    TSignalBridgeManager::Instance()->OpenWebPage(TCommonApp::Instance()->GetShopListPage());
}

void TNavigationWidget::GoWithPen(const char* url)
{
    // The status is read at the moment of the click, so the entry needs no enabling or disabling
    // when a pen comes or goes.
    if (WithPen(TLoginManager::Instance()->GetLoginStatus()))
        emit TSignalBridgeManager::Instance()->GoToUrl(QUrl(QLatin1String(url)));
    else
        TBubbleDialog::ShowFailure(tr("Please connect device"), this);
}

void TNavigationWidget::OpenWithAccount(const QString& page)
{
    if (WithAccount(TLoginManager::Instance()->GetLoginStatus()))
        TSignalBridgeManager::Instance()->OpenWebPage(page);
    else
        emit RequestLogin();
}

void TNavigationWidget::OnDeviceClicked()
{
    GoWithPen("tavelo://devicemgr");
}

void TNavigationWidget::OnDownloadClicked()
{
    GoWithPen("tavelo://downloadmgr");
}

void TNavigationWidget::OnOrderClicked()
{
    OpenWithAccount(TCommonApp::Instance()->GetUserOrderPage());
}

void TNavigationWidget::OnMessageClicked()
{
    OpenWithAccount(TCommonApp::Instance()->GetUserMessagePage());
}

void TNavigationWidget::OnCartClicked()
{
    OpenWithAccount(TCommonApp::Instance()->GetShopCartPage());
}

// Without an account the cart counter goes to 0, which hides it. LoginAccount fetches a fresh
// count, and LoginAccountPen leaves the counter as it stands.
void TNavigationWidget::OnLoginStatusChanged(ELoginStatus status)
{
    if (status == LoginNone || status == LoginAnonymous || status == LoginAnonymousPen)
        SetCount(ENavCart, 0);
    else if (status == LoginAccount)
        QueryCartCount();
}

void TNavigationWidget::OnDownloadCountChanged(int count)
{
    SetCount(ENavDownload, count);
}

// Does nothing without an account. The request carries this widget as requester, which is how
// OnRequestFinished recognises the reply. If it cannot be sent, the old count stays.
void TNavigationWidget::QueryCartCount()
{
    if (!WithAccount(TLoginManager::Instance()->GetLoginStatus()))
        return;
    if (!THttpRequestManager::Instance()->Get(this,
                                              TAccountRequest::For(TCommonApp::Instance()->GetShopCartCountUrl())))
        qInfo() << "TNavigationWidget::QueryCartCount"
                << "not sent";
}

void TNavigationWidget::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                          QString errorString, int statusCode, QByteArray data)
{
    Q_UNUSED(errorString);
    Q_UNUSED(statusCode);
    const QString countUrl = TCommonApp::Instance()->GetShopCartCountUrl();
    // Finished also reports the requests of other objects, so both requester and address are
    // compared. The empty check matters because every string contains an empty one, and any reply
    // to this widget would then pass. On a failed request the last count stays on show.
    if (requester != this || countUrl.isEmpty() || !url.contains(countUrl) || error != QNetworkReply::NoError)
        return;
    TJsonObject reply;
    if (!reply.FromJson(data))
        return;
    if (reply.m_jsonObject.value(QLatin1String("resultMsg"))
            .toString()
            .compare(QLatin1String("success"), Qt::CaseInsensitive)
        != 0)
        return;
    // A number out of int's range counts as none, as a missing one does; a numeral text is read.
    const QJsonValue value = reply.m_jsonObject.value(QLatin1String("data"));
    // The text "12" gives 12, while a text that is no number or does not fit an int gives 0, since
    // toInt returns 0 on failure. Zero then hides the counter.
    int count = 0;
    if (value.isString())
        count = value.toString().toInt();
    else
        platform::JsonInteger(value, &count);
    SetCount(ENavCart, count);
}
