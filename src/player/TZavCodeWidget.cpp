/*
 * Turns captured or listed codes into a web page, a play request or a shop lookup. The list
 * m_pending is both the work in hand and the busy mark: while it holds a code, further captures
 * and lists are turned away. A captured code waits there for a play status, which either clears it
 * or starts a lookup, while a list goes straight to the lookup. A lookup ends by reply, time-out,
 * window close or a later play status, and each way runs through EndLookup.
 */
#include "player/TZavCodeWidget.h"

#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "content/TZavCodeSearcher.h"
#include "content/TZavFileNamingRules.h"
#include "device/TDeviceManager.h"
#include "library/TZavDownloadManager.h"
#include "player/TPlayerManager.h"
#include "widgets/TMessageDialog.h"

#include <QDebug>
#include <QEvent>
#include <QMetaType>

using TPrefixVersionList = QList<QPair<QString, int>>;

namespace {

// Registration happens at load time, before a widget exists, because Qt can carry these types
// through queued signals only once they are registered. The list's name is spelled with the spaces
// of Qt's normalised signatures.
const int kMetaTypes[] = {qRegisterMetaType<TPrefixVersionList>("QList<QPair<QString,int> >"),
                          qRegisterMetaType<EPlayStatus>("EPlayStatus"), qRegisterMetaType<TZavCode>("TZavCode")};

TZavCodeWidget::TSettings WithDefaults(TZavCodeWidget::TSettings settings)
{
    if (!settings.manager)
        settings.manager = TPlayerManager::Instance();
    // The default play is a static function, so replacing only the manager changes whose status is
    // heard, not where codes are sent.
    if (!settings.play)
        settings.play = &TPlayerManager::PlayZavCode;
    if (!settings.isDownloading)
        settings.isDownloading = [](const QString& prefix) {
            return TZavDownloadManager::Instance()->IsCodeDownloading(prefix);
        };
    if (!settings.prompt)
        settings.prompt = [](const QString& text, QWidget* parent) { TMessageDialog::Prompt(text, parent); };
    return settings;
}

} // namespace

TZavCodeWidget::TZavCodeWidget(QWidget* parent) : TZavCodeWidget(parent, TSettings()) {}

TZavCodeWidget::TZavCodeWidget(QWidget* parent, TSettings settings)
    : TQssWidget(parent), m_settings(WithDefaults(std::move(settings)))
{
    (void)kMetaTypes;
    m_lookupGuard.setSingleShot(true);
    connect(&m_lookupGuard, &QTimer::timeout, this, &TZavCodeWidget::OnLookupTimedOut);
    connect(TDeviceManager::Instance(), &TDeviceManager::ZAVCodeCaptured, this, &TZavCodeWidget::OnZavCodeCaptured);
    connect(m_settings.manager, &TPlayerManager::PlayStatusChanged, this, &TZavCodeWidget::OnPlayStatusChanged);
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    connect(hub, &TSignalBridgeManager::IsliPageBuyBtnClicked, this, &TZavCodeWidget::OnIsliPageBuyBtnClicked);
    connect(hub, &TSignalBridgeManager::SearchPrefixCodeList, this, &TZavCodeWidget::OnSearchPrefixCodeList);
    // The filter is set on the window this widget belongs to during construction. It must
    // therefore be built inside its final window, or the close of that window goes unnoticed.
    window()->installEventFilter(this);
}

TZavCodeWidget::~TZavCodeWidget() = default;

bool TZavCodeWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == window()) {
        EndLookup();
        m_pending.clear();
    }
    return TQssWidget::eventFilter(watched, event);
}

void TZavCodeWidget::OnZavCodeCaptured(TZavCode code)
{
    qDebug() << "TZavCodeWidget::OnZavCodeCaptured" << code.ToIsliString();
    // Open dialogs are closed before the code is looked at, so this happens even for a code that
    // is then dropped as busy.
    emit TSignalBridgeManager::Instance()->CloseAllPreviousDialogs();
    if (code.IsIsliPageCode()) {
        const QString url = TCommonApp::Instance()->GetIsliServer()
                            + QStringLiteral("?zavCode=%1").arg(code.ToIsliString())
                            + QStringLiteral("&clientType=tavelo");
        TSignalBridgeManager::Instance()->OpenWebPage(url);
        return;
    }
    if (!m_pending.isEmpty())
        return;
    m_settings.play(code);
    m_pending.append(code);
}

void TZavCodeWidget::OnPlayStatusChanged(EPlayStatus status)
{
    // These two statuses finish the matter whether or not a code is pending, so they come before
    // the empty check. The later statuses concern only a pending code.
    if (status == PlayListSent || status == PlayerBusy) {
        EndLookup();
        m_pending.clear();
        return;
    }
    if (m_pending.isEmpty())
        return;
    if (status == DamagedFile) {
        // A lookup would only offer the book the user already has.
        EndLookup();
        m_pending.clear();
        m_settings.prompt(DamagedFileText(), this);
        return;
    }
    // With one pending code whose prefix is downloading, the download page is the answer. Two or
    // more pending codes skip this test and are looked up together.
    if (m_pending.size() == 1 && m_settings.isDownloading(m_pending.first().PrefixString())) {
        EndLookup();
        m_pending.clear();
        emit TSignalBridgeManager::Instance()->GoToUrl(QUrl(QStringLiteral("tavelo://downloadmgr")));
        return;
    }
    SearchPendingCodes();
}

void TZavCodeWidget::SearchPendingCodes()
{
    // A lookup still under way is dropped: its late reply must not end the new one.
    EndLookup();
    m_searcher = new TZavCodeSearcher(m_pending, this);
    connect(m_searcher.data(), &TZavCodeSearcher::SearchFinished, this, &TZavCodeWidget::OnSearchFinished);
    // The guard starts before the search, so that a reply arriving during the Search call can
    // already stop it. Started afterwards, it would run on and report a failure for a lookup that
    // had ended.
    m_lookupGuard.start(m_settings.lookupTimeoutMs);
    m_searcher->Search(true, true);
}

// Safe to call with no lookup under way. The searcher is disconnected first, so nothing it still
// sends arrives here, and deleted later, because this also runs inside its own SearchFinished
// signal, where deleting the sender at once would crash.
void TZavCodeWidget::EndLookup()
{
    m_lookupGuard.stop();
    if (m_searcher) {
        m_searcher->disconnect(this);
        m_searcher->deleteLater();
        m_searcher = nullptr;
    }
}

void TZavCodeWidget::OnSearchFinished(bool ok, const QStringList& goodsIds)
{
    EndLookup();
    if (!ok || !OpenGoodsPages(goodsIds))
        ReportNothingFound();
}

void TZavCodeWidget::OnLookupTimedOut()
{
    qWarning() << "TZavCodeWidget"
               << "the code lookup got no reply";
    EndLookup();
    ReportNothingFound();
}

// One id opens the detail page with the id as last path part. Several share the list page, so 12
// and 34 end in "goodsIds=12,34". On false m_pending is untouched and the caller must clear it.
bool TZavCodeWidget::OpenGoodsPages(const QStringList& goodsIds)
{
    const QStringList ids = TZavFileNamingRules::GoodsIdsOnly(goodsIds, "TZavCodeWidget");
    if (ids.isEmpty())
        return false;
    TCommonApp* store = TCommonApp::Instance();
    QString url;
    if (ids.size() == 1)
        url = store->GetGoodsDetailPage() + QLatin1Char('/') + ids.first();
    else
        url = store->GetGoodsListPage() + QStringLiteral("?platformType=1&goodsIds=") + ids.join(QLatin1Char(','));
    TSignalBridgeManager::Instance()->OpenWebPage(url);
    m_pending.clear();
    return true;
}

QString TZavCodeWidget::DamagedFileText()
{
    return tr("The book's file is damaged. Please download it again.");
}

void TZavCodeWidget::ReportNothingFound()
{
    // Cleared before the prompt, so that a code captured while the prompt is open is not turned
    // away as busy.
    m_pending.clear();
    m_settings.prompt(tr("Didn't find anything"), this);
}

void TZavCodeWidget::OnIsliPageBuyBtnClicked(QStringList lstGoodsId)
{
    OpenGoodsPages(lstGoodsId);
}

void TZavCodeWidget::OnSearchPrefixCodeList(QList<QPair<QString, int>> lstPrefixVersion)
{
    if (!m_pending.isEmpty())
        return;
    for (const QPair<QString, int>& entry : lstPrefixVersion) {
        TZavCode code;
        // The length alone picks the format: 10 characters are read as a Zav code, 21 as an ISLI
        // code. Entries of another length or with an invalid code are skipped, and if none remains
        // the list ends without a prompt.
        if (entry.first.size() == 10)
            code = TZavCode::FromZavCode(entry.first);
        else if (entry.first.size() == 21)
            code = TZavCode::FromIsliCode(entry.first);
        else
            continue;
        if (!code.IsValid())
            continue;
        code.SetVersion(entry.second);
        m_pending.append(code);
    }
    if (!m_pending.isEmpty())
        SearchPendingCodes();
}
