/*
 * Maps the host of a link to one action, such as opening a goods page, queueing a download,
 * sending an HTTP request or calling the desktop. Perform() dispatches, and the private methods
 * take their values from the link's query and check ids, folders and addresses before acting. For
 * a link from outside, OutsideQuestion() has to come first and AskOutside() puts its text to the
 * user; Perform() itself asks nothing, so the caller must keep that order. OutsideQuestion()
 * repeats checks of the actions, and the two must stay in step.
 */
#include "ui/TLinkActions.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TJsonArray.h"
#include "app/TJsonObject.h"
#include "app/TSignalBridgeManager.h"
#include "content/TZavFileNamingRules.h"
#include "library/TZavDownloadManager.h"
#include "platform/DesktopOpen.h"
#include "ui/TLinkRules.h"
#include "widgets/TMessageDialog.h"

#include <QDebug>
#include <QUrlQuery>

// The requester is also the parent, so this object is deleted with it and does not outlive the
// pointer it keeps.
TLinkActions::TLinkActions(QObject* requester) : QObject(requester), m_requester(requester) {}

bool TLinkActions::Perform(const QString& host, const QUrl& link)
{
    // The comparisons are case-sensitive. True means that the host is known, even where the action
    // then refuses the link or, as for play, nothing is done.
    if (host == QLatin1String("index"))
        TSignalBridgeManager::Instance()->OpenWebPage(TCommonApp::Instance()->GetHomePage());
    else if (host == QLatin1String("goods"))
        OpenGoods(link);
    else if (host == QLatin1String("download"))
        AddDownload(link);
    else if (host == QLatin1String("play"))
        return true;
    else if (host == QLatin1String("localdir"))
        OpenLocalDir(link);
    else if (host == QLatin1String("code"))
        SendCode(link);
    else if (host == QLatin1String("focus"))
        emit GetFocus();
    else if (host == QLatin1String("httpget"))
        HttpGet(link);
    else if (host == QLatin1String("httppost"))
        HttpPost(link);
    else if (host == QLatin1String("sysbrowser"))
        OpenSystemBrowser(link);
    else
        return false;
    return true;
}

QString TLinkActions::OutsideQuestion(const QString& host, const QUrl& link)
{
    const bool get = host == QLatin1String("httpget");
    if (get || host == QLatin1String("httppost")) {
        // HttpGet() and HttpPost() test the same address again, because Perform() can be called
        // without a question.
        const QUrl url(TLinkRules::DecodedValue(link, QStringLiteral("url")));
        // One that would be refused anyway is refused without a question.
        if (!TLinkRules::IsConfiguredServerUrl(url))
            return QString();
        // The question shows the host alone, not the path or the query.
        return (get ? tr("A link from outside Tavelo asks to send\na request to %1 with your account.")
                    : tr("A link from outside Tavelo asks to send\ndata to %1 with your account."))
                   .arg(url.host())
               + QLatin1Char('\n') + tr("Do you want to send it?");
    }
    if (host == QLatin1String("download")) {
        const QString goodsId = QUrlQuery(link).queryItemValue(QStringLiteral("goodsId"));
        if (!TZavFileNamingRules::IsGoodsId(goodsId))
            return QString();
        const QString server = QUrl(TCommonApp::Instance()->GetTaveloServer()).host();
        // Both values go in with one arg() call, so a "%2" inside the first would not be replaced.
        return tr("A link from outside Tavelo asks to download\nthe goods %1 from %2.").arg(goodsId, server)
               + QLatin1Char('\n') + tr("Do you want to download it?");
    }
    // Empty also for hosts that run without consent, such as goods or focus.
    return QString();
}

std::unique_ptr<TMessageDialog> TLinkActions::OutsideDialog(const QString& question, QWidget* parent)
{
    return std::make_unique<TMessageDialog>(question, tr("Prompt"), parent,
                                            TMessageDialog::ButtonClose | TMessageDialog::ButtonYes
                                                | TMessageDialog::ButtonNo);
}

bool TLinkActions::AskOutside(const QString& question, QWidget* parent)
{
    // The end-to-end tests drive the real program, whose dialogs they cannot reach: they set the
    // answer in its environment, which no web page can.
    const QString answer = qEnvironmentVariable("TAVELO_TEST_OUTSIDE_ANSWER");
    // A non-empty value replaces the dialog, and just the exact text "yes" agrees; "YES" counts as
    // no.
    if (!answer.isEmpty())
        return answer == QLatin1String("yes");
    // Results other than Yes give false, so closing the box does not count as consent.
    return OutsideDialog(question, parent)->ShowResult() == TMessageDialog::ResultYes;
}

void TLinkActions::OpenGoods(const QUrl& link)
{
    const QString value = QUrlQuery(link).queryItemValue(QStringLiteral("goodsId"));
    QStringList ids;
    if (!TLinkRules::SplitGoodsIds(value, &ids)) {
        TLinkRules::Refuse(QStringLiteral("goods"), QStringLiteral("goodsId is not a list of goods ids"));
        return;
    }
    TCommonApp* app = TCommonApp::Instance();
    // One id opens the detail page, several open the list page with the value passed on unsplit.
    // No id at all opens nothing.
    if (ids.size() == 1)
        TSignalBridgeManager::Instance()->OpenWebPage(app->GetGoodsDetailPage() + QLatin1Char('/') + ids.first());
    else if (ids.size() > 1)
        TSignalBridgeManager::Instance()->OpenWebPage(app->GetGoodsListPage() + QLatin1Char('/') + value);
}

void TLinkActions::AddDownload(const QUrl& link)
{
    const QString goodsId = QUrlQuery(link).queryItemValue(QStringLiteral("goodsId"));
    if (!TZavFileNamingRules::IsGoodsId(goodsId)) {
        TLinkRules::Refuse(QStringLiteral("download"), QStringLiteral("goodsId is not a goods id"));
        return;
    }
    TZavDownloadManager::Instance()->AddTask(goodsId, true);
}

void TLinkActions::OpenLocalDir(const QUrl& link)
{
    const QString folder = TLinkRules::LocalFolder(TLinkRules::DecodedValue(link, QStringLiteral("dir")));
    if (folder.isEmpty()) {
        TLinkRules::Refuse(QStringLiteral("localdir"), QStringLiteral("dir is no existing folder"));
        return;
    }
    OpenOutside(QStringLiteral("localdir"), QUrl::fromLocalFile(folder));
}

void TLinkActions::SendCode(const QUrl& link)
{
    const QUrlQuery query(link);
    // A value absent from the link arrives as an empty string, and the signal is still sent.
    emit TSignalBridgeManager::Instance()->CodeReceived(query.queryItemValue(QStringLiteral("zavCode")),
                                                        query.queryItemValue(QStringLiteral("isliCode")));
}

void TLinkActions::HttpGet(const QUrl& link)
{
    const QUrl url(TLinkRules::DecodedValue(link, QStringLiteral("url")));
    if (!TLinkRules::IsConfiguredServerUrl(url)) {
        TLinkRules::Refuse(QStringLiteral("httpget"), QStringLiteral("url is not under a configured server"));
        return;
    }
    // Sent in the requester's name; FullyEncoded keeps blanks and other special characters in
    // their percent form.
    THttpRequestManager::Instance()->Get(m_requester, url.toString(QUrl::FullyEncoded));
}

void TLinkActions::HttpPost(const QUrl& link)
{
    const QString type = TLinkRules::DecodedValue(link, QStringLiteral("type"));
    const QString target = TLinkRules::DecodedValue(link, QStringLiteral("url"));
    // Another type or an empty address ends here without a call to Refuse(), unlike the address
    // test below.
    if (type.compare(QLatin1String("json"), Qt::CaseInsensitive) != 0 || target.isEmpty())
        return;
    const QUrl url(target);
    if (!TLinkRules::IsConfiguredServerUrl(url)) {
        TLinkRules::Refuse(QStringLiteral("httppost"), QStringLiteral("url is not under a configured server"));
        return;
    }
    const QByteArray body = TLinkRules::DecodedValue(link, QStringLiteral("body")).toUtf8();
    TJsonObject object;
    TJsonArray array;
    // {"a":1} goes out as an object and [1,2] as an array; a body that is neither sends nothing.
    if (object.FromJson(body))
        THttpRequestManager::Instance()->Post(m_requester, url.toString(QUrl::FullyEncoded), object);
    else if (array.FromJson(body))
        THttpRequestManager::Instance()->Post(m_requester, url.toString(QUrl::FullyEncoded), array);
}

void TLinkActions::OpenSystemBrowser(const QUrl& link)
{
    const QUrl url(TLinkRules::DecodedValue(link, QStringLiteral("url")), QUrl::TolerantMode);
    if (!TLinkRules::IsWebAddress(url)) {
        TLinkRules::Refuse(QStringLiteral("sysbrowser"), QStringLiteral("url is no http(s) address"));
        return;
    }
    OpenOutside(QStringLiteral("sysbrowser"), url);
}

void TLinkActions::OpenOutside(const QString& host, const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    // A failure is only logged; Perform() does not learn of it and still answers true.
    if (!platform::OpenWithDesktop(text.toStdString()))
        qWarning() << "TCenterWidget::GetPage" << host << "no desktop opener could be started for" << text;
}
