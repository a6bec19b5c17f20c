#include "ui/TBrowserWidget.h"
#include "ui/PictureFolder.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TServerBase.h"
#include "app/TSignalBridgeManager.h"
#include "content/records/TZavCode.h"
#include "libcoretools/TZAVUploadFile.h"
#include "library/TUserRecordManager.h"
#include "ui/TImageRequest.h"
#include "ui/TLinkRules.h"
#include "web/TWebEngineView.h"
#include "widgets/TBubbleDialog.h"
#include "widgets/TMessageDialog.h"

#include <QDebug>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <atomic>

namespace {
// Set until the first finished load of any browser page of the process.
std::atomic<bool> g_firstLoad{true};

QVBoxLayout* TightColumn(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

TBrowserWidget::TBrowserWidget(QWidget* parent) : TStackedChildWidget(parent)
{
    auto* inner = new QWidget(this);
    m_view = new TWebEngineView(inner);
    TightColumn(inner)->addWidget(m_view);
    TightColumn(this)->addWidget(inner);
    ConnectView();
}

void TBrowserWidget::ConnectView()
{
    connect(m_view, &TWebView::LoadingUrl, this, &TBrowserWidget::OnLoadingUrl);
    connect(m_view, &TWebView::LoadStarted, this, &TBrowserWidget::OnLoadStarted);
    connect(m_view, &TWebView::LoadProgress, this, &TBrowserWidget::OnLoadProgress);
    connect(m_view, &TWebView::LoadFinished, this, &TBrowserWidget::OnLoadFinished);
    connect(m_view, &TWebView::TitleChanged, this, &TBrowserWidget::OnTitleChanged);
    connect(m_view, &TWebView::UrlChanged, this, &TBrowserWidget::OnUrlChanged);
    connect(m_view, &TWebView::CookieAdded, this, &TBrowserWidget::OnCookieAdded);
    // The answers go back to the view, so these two run inside its emission.
    connect(m_view, &TWebView::JsRequested, this, &TBrowserWidget::OnJsRequested, Qt::DirectConnection);
    connect(m_view, &TWebView::RequestLeavePay, this, &TBrowserWidget::OnRequestLeavePay, Qt::DirectConnection);
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this, &TBrowserWidget::OnRequestFinished);
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    connect(hub, &TSignalBridgeManager::AcceptLeavePayForOnce, this, &TBrowserWidget::OnAcceptLeavePayForOnce);
    connect(hub, &TSignalBridgeManager::ClearHistoryWhenNextLoadUrlFinished, this,
            &TBrowserWidget::OnClearHistoryWhenNextLoadUrlFinished);
    connect(hub, &TSignalBridgeManager::PromptQQIsNotInstalled, this, &TBrowserWidget::OnPromptQQIsNotInstalled);
}

bool TBrowserWidget::CanShowWebPages()
{
    const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    return shared && shared->isValid();
}

void TBrowserWidget::ResetFirstLoadForTests()
{
    g_firstLoad = true;
}

// ---- Page operations

bool TBrowserWidget::CanGoBack()
{
    return m_view->CanGoBack();
}

bool TBrowserWidget::CanGoForward()
{
    return m_view->CanGoForward();
}

void TBrowserWidget::GoBack()
{
    TStackedChildWidget::GoBack();
    if (!m_loading)
        m_view->GoBack();
}

void TBrowserWidget::GoForward()
{
    TStackedChildWidget::GoForward();
    if (!m_loading)
        m_view->GoForward();
}

// The page's own URL follows the view (OnUrlChanged), not the link.
void TBrowserWidget::Load(const QUrl& url)
{
    const QString target = TLinkRules::DecodedValue(url, QStringLiteral("url"));
    if (!target.isEmpty())
        m_view->Load(target);
}

void TBrowserWidget::Stop()
{
    TStackedChildWidget::Stop();
    m_view->ClearHistoryIfCannotGoBack();
}

void TBrowserWidget::Close()
{
    m_view->Stop();
}

// ---- Loading animation

void TBrowserWidget::resizeEvent(QResizeEvent* event)
{
    TStackedChildWidget::resizeEvent(event);
    if (!m_loadingWidget)
        MakeLoadingWidget();
    m_loadingWidget->move(rect().center() - QPoint(50, 50));
}

void TBrowserWidget::MakeLoadingWidget()
{
    m_loadingWidget = new QWidget(this);
    m_loadingWidget->setObjectName(QStringLiteral("LoadingWidget"));
    m_loadingWidget->setFixedSize(100, 100);
    auto* label = new QLabel(m_loadingWidget);
    label->setObjectName(QStringLiteral("LoadingLabel"));
    label->setFixedSize(50, 50);
    auto* movie = new QMovie(QStringLiteral(":/images/webprogress.gif"), QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    TightColumn(m_loadingWidget)->addWidget(label, 0, Qt::AlignCenter);
    m_loadingWidget->hide();
}

bool TBrowserWidget::ShowLoading(bool show)
{
    if (!m_loadingWidget)
        return false;
    if (show)
        ++m_loadingCount;
    else if (m_loadingCount > 0)
        --m_loadingCount;
    m_loadingWidget->setVisible(m_loadingCount > 0);
    if (m_loadingCount > 0)
        m_loadingWidget->raise();
    return m_loadingCount > 0;
}

void TBrowserWidget::OnLoadStarted()
{
    qInfo() << "TBrowserWidget::OnLoadStarted";
    m_loadingCount = 0;
    if (m_loadingWidget) {
        m_loadingCount = 1;
        m_loadingWidget->show();
        m_loadingWidget->raise();
    }
    m_loading = true;
}

void TBrowserWidget::OnLoadFinished(bool ok)
{
    qInfo() << "TBrowserWidget::OnLoadFinished" << ok;
    if (m_loadingWidget) {
        m_loadingCount = 0;
        m_loadingWidget->hide();
    }
    m_loading = false;
    RequestIsliGoods();
    if (g_firstLoad.exchange(false))
        TUserRecordManager::Instance()->RecordStartup();
}

// ---- ISLI code pages

void TBrowserWidget::RequestIsliGoods()
{
    // Only pages under the configured code server: an empty address matches nothing.
    TCommonApp* app = TCommonApp::Instance();
    const QUrl url = GetUrl();
    if (!TServerBase::Contains(app->GetIsliServer(), url))
        return;
    const TZavCode code = TZavCode::FromZavCode(QUrlQuery(url).queryItemValue(QStringLiteral("zavCode")));
    if (!code.IsValid())
        return;
    THttpRequestManager::Instance()->Get(this, app->GetGoodsUrl() + QLatin1Char('/') + code.PrefixString());
}

void TBrowserWidget::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                       QString errorString, int statusCode, QByteArray data)
{
    Q_UNUSED(error)
    Q_UNUSED(errorString)
    Q_UNUSED(statusCode)
    if (requester != this || !url.contains(TCommonApp::Instance()->GetGoodsUrl()))
        return;
    const char* const where = "TBrowserWidget::OnRequestFinished";
    const char* const what = "GetGoodsIdsByPrefixCode";
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) {
        qWarning() << where << what << "FromJson Fail";
        return;
    }
    const QJsonObject answer = document.object();
    const QString message = answer.value(QStringLiteral("resultMsg")).toString();
    if (message != QLatin1String("SUCCESS")) {
        qWarning() << where << what << "resultMsg" << message;
        return;
    }
    const QJsonValue list = answer.value(QStringLiteral("data"));
    if (!list.isArray()) {
        qWarning() << where << what << "data is not array";
        return;
    }
    QStringList ids;
    for (const QJsonValue& item : list.toArray()) {
        if (item.isString() && !item.toString().isEmpty())
            ids.append(item.toString());
    }
    if (!ids.isEmpty())
        emit TSignalBridgeManager::Instance()->IsliCodeHasDigitalGoods(ids);
}

// ---- URL, title and cookies

void TBrowserWidget::OnUrlChanged(QUrl url)
{
    qInfo() << "TBrowserWidget::OnUrlChanged" << url;
    // The base stores the URL and reports it; the success report goes first.
    if (url.toString().contains(QLatin1String("paysuccess"), Qt::CaseInsensitive))
        emit TSignalBridgeManager::Instance()->PaySuccess();
    TStackedChildWidget::Load(url);
}

void TBrowserWidget::showEvent(QShowEvent* event)
{
    TStackedChildWidget::showEvent(event);
    const QUrl url = m_view->Url();
    if (!url.isEmpty())
        emit UrlChanged(url);
}

void TBrowserWidget::OnLoadingUrl(QString url)
{
    qInfo() << "TBrowserWidget::OnLoadingUrl" << url;
}

void TBrowserWidget::OnLoadProgress(int progress)
{
    qInfo() << "TBrowserWidget::OnLoadProgress" << progress;
}

void TBrowserWidget::OnTitleChanged(QString title)
{
    qInfo() << "TBrowserWidget::OnTitleChanged" << title;
}

void TBrowserWidget::OnCookieAdded(QNetworkCookie cookie)
{
    TCommonApp* app = TCommonApp::Instance();
    QMutexLocker lock(app->GetMutex());
    app->AddCookie(cookie);
}

// ---- Payment pages and the signal hub

int TBrowserWidget::OnRequestLeavePay()
{
    TMessageDialog dialog(tr("Are you sure to leave the payment page?") + QLatin1Char('\n')
                              + tr("if time-out for the payment, the order will be invalid and cancelled, please pay "
                                   "soon"),
                          tr("Prompt"), this, TMessageDialog::ButtonOk | TMessageDialog::ButtonCancel);
    dialog.SetButtonText(TMessageDialog::ButtonOk, tr("Continue"));
    dialog.SetButtonText(TMessageDialog::ButtonCancel, tr("Leave"));
    return dialog.ShowResult() == TMessageDialog::ResultCancel ? 1 : 0;
}

void TBrowserWidget::OnAcceptLeavePayForOnce()
{
    m_view->AcceptLeavePayForOnce();
}

void TBrowserWidget::OnClearHistoryWhenNextLoadUrlFinished()
{
    m_view->ClearHistoryWhenNextLoadUrlFinished();
}

void TBrowserWidget::OnPromptQQIsNotInstalled()
{
    TMessageDialog::Prompt(tr("Please install QQ"), this);
}

// ---- Script requests

QByteArray TBrowserWidget::OnJsRequested(EJsRequestType type, QByteArray param)
{
    switch (type) {
    case EGetImage:
        return AnswerImageRequest(param);
    case EShowLoading:
        return AnswerShowLoading(param);
    default:
        return emit JsRequested(type, param);
    }
}

QByteArray TBrowserWidget::AnswerShowLoading(const QByteArray& param)
{
    bool visible = false;
    const QJsonDocument document = QJsonDocument::fromJson(param);
    const QJsonValue show = document.object().value(QStringLiteral("show"));
    if (m_loadingWidget && document.isObject() && show.isBool())
        visible = ShowLoading(show.toBool());
    return QJsonDocument(QJsonObject{{QStringLiteral("show"), visible}}).toJson(QJsonDocument::Compact);
}

// The file is opened once: its size, format and bytes all come from that one read, and the
// answer carries exactly the bytes checked.
QByteArray TBrowserWidget::AnswerImageRequest(const QByteArray& param)
{
    TImageRequest request;
    if (!TImageRequest::Parse(param, &request))
        return QByteArray();
    const QString path = QFileDialog::getOpenFileName(this, QString(), PictureStartFolder(), request.Filter());
    if (path.isEmpty())
        return QByteArray();
    const char* const where = "TBrowserWidget::OnJsRequested";
    const char* const what = "EJsRequestType::EGetImage";
    TZAVUploadFile file;
    const TZAVUploadFile::ERead read = TZAVUploadFile::Read(path, request.MaxBytes(), file);
    if (read == TZAVUploadFile::ERead::TooLarge) {
        qWarning() << where << what << "size lager than 1MB"
                   << "limit" << request.MaxBytes();
        TMessageDialog::Prompt(tr("Image size cannot be lager than %1MB").arg(request.MaxMegabytes()), this);
        return QByteArray();
    }
    if (read != TZAVUploadFile::ERead::Read) {
        qWarning() << where << what << "cannot open file";
        TBubbleDialog::ShowFailure(tr("Cannot open file"), this);
        return QByteArray();
    }
    const QByteArray format = TImageRequest::ContentFormat(file.data);
    const QImage image = QImage::fromData(file.data, format.constData());
    if (!request.Accepts(format) || image.isNull()) {
        qWarning() << where << what << "unsupported format" << format;
        TBubbleDialog::ShowFailure(tr("Unsupported format"), this);
        return QByteArray();
    }
    qInfo() << where << what << "success" << file.fileName << file.data.size() << image.height() << image.width();
    return TImageRequest::Answer(file.fileName, file.data, image);
}
