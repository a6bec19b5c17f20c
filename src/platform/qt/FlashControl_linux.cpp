/*
 * Plays a Flash movie by running Ruffle in a web view, with page, player and movie served through
 * a custom URL scheme. Load gives the movie a random address, tells the scheme handler which file
 * stands behind it and holds the address until the page has reported "ready". Commands travel to
 * the page as scripts through Run; reports come back as console messages through TFlashPage to
 * OnReport, which updates the state and emits the signals. RegisterFlashScheme has to run before
 * any of this.
 */
#include "platform/qt/FlashControl.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

// The page lives in this static library's resources, which a caller must pull in.
static void InitFlashResources()
{
    // This macro cannot be used inside a namespace, so the function stands outside platform.
    Q_INIT_RESOURCE(flash);
}

namespace platform {

namespace {

const char kScheme[] = "tavelo-flash";
const char kHost[] = "player";
const char kReport[] = "tavelo-flash:";

QByteArray MimeOf(const QString& name)
{
    if (name.endsWith(QLatin1String(".js")))
        return "text/javascript";
    // Browsers compile WebAssembly while it streams in only when it arrives under this type.
    if (name.endsWith(QLatin1String(".wasm")))
        return "application/wasm";
    if (name.endsWith(QLatin1String(".swf")))
        return "application/x-shockwave-flash";
    if (name.endsWith(QLatin1String(".html")))
        return "text/html";
    return "application/octet-stream";
}

// Serves our page, the package's files and the current movie, nothing else.
class TFlashSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    TFlashSchemeHandler(const QString& ruffleDir, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), m_ruffleDir(ruffleDir)
    {
    }

    // There is one movie at a time: a new pair makes the former address unknown, and two empty
    // strings withdraw the movie.
    void SetMovie(const QString& urlPath, const QString& file)
    {
        m_moviePath = urlPath;
        m_movieFile = file;
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const QString path = url.path();
        QString file;
        // A request that no branch accepts leaves file empty and is answered as not found. From
        // "/ruffle/ruffle.js" the first 8 characters are cut, leaving "ruffle.js" for PackageFile.
        if (url.host() != QLatin1String(kHost) || url.hasQuery())
            file.clear();
        else if (path == QLatin1String("/") || path == QLatin1String("/index.html"))
            file = QStringLiteral(":/flash/index.html");
        else if (!m_moviePath.isEmpty() && path == m_moviePath)
            file = m_movieFile;
        else if (path.startsWith(QLatin1String("/ruffle/")))
            file = PackageFile(path.mid(8));
        QFile source(file);
        if (file.isEmpty() || !source.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The engine reads the body after this function has returned, so the buffer is a child of
        // the job and lives as long as it does.
        auto* body = new QBuffer(job);
        body->setData(source.readAll());
        job->reply(MimeOf(file), body);
    }

private:
    // A plain name of a regular file in the package folder, no folders, no links out.
    QString PackageFile(const QString& name) const
    {
        // A slash is not in the set and a dot cannot come first, so neither "a/b" nor ".." gets
        // through.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
        if (!plain.match(name).hasMatch())
            return QString();
        const QFileInfo info(QDir(m_ruffleDir).filePath(name));
        // isFile() follows links, so a link to a regular file has to be ruled out separately.
        return info.isFile() && !info.isSymLink() ? info.filePath() : QString();
    }

    QString m_ruffleDir;
    QString m_moviePath;
    QString m_movieFile;
};

// Hears the page's reports, which it writes to its console.
class TFlashPage : public QWebEnginePage
{
public:
    TFlashPage(QWebEngineProfile* profile, std::function<void(const QString&)> onReport, QObject* parent)
        : QWebEnginePage(profile, parent), m_onReport(std::move(onReport))
    {
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        // sizeof counts the closing zero, hence the minus one: 13 characters go, and
        // "tavelo-flash:ready" arrives as "ready".
        if (message.startsWith(QLatin1String(kReport)))
            m_onReport(message.mid(int(sizeof(kReport)) - 1));
        else
            qDebug().noquote() << "Flash page:" << message.left(300);
    }

private:
    std::function<void(const QString&)> m_onReport;
};

// Owns the profile, page and view, which are made at the first Load. m_playing follows the page's
// reports, so IsPlaying changes only once the page has answered, not when Play or Stop is called.
class TRuffleFlashControl : public IFlashControl
{
public:
    TRuffleFlashControl(QWidget* parent, const QString& ruffleDir) : m_parent(parent), m_ruffleDir(ruffleDir) {}

    ~TRuffleFlashControl() override
    {
        // The page goes before its profile.
        delete m_page;
        // The parent widget may have deleted the view already; the QPointer is then null and this
        // does nothing.
        delete m_view;
        // The scheme handler is a child of the profile and goes with it.
        delete m_profile;
    }

    QWidget* View() const override { return m_view; }

    bool Load(const QString& path) override
    {
        // Only the player is checked; the movie file is not looked at, so true does not mean that
        // it exists.
        if (!QFileInfo(QDir(m_ruffleDir).filePath(QStringLiteral("ruffle.js"))).isFile()) {
            qWarning() << "Flash: no Ruffle in" << m_ruffleDir;
            return false;
        }
        MakeView();
        // A new token for each Load makes even the same file a new address to the engine.
        const QString token = QString::number(QRandomGenerator::system()->generate64(), 16);
        const QString moviePath = QStringLiteral("/movie/") + token + QStringLiteral(".swf");
        m_handler->SetMovie(moviePath, path);
        m_pendingMovie = QStringLiteral("%1://%2%3").arg(QLatin1String(kScheme), QLatin1String(kHost), moviePath);
        m_playing = false;
        // During the first Load the page is still loading, and its "ready" report starts the
        // movie. Another Load before that replaces the pending address, so the last one wins.
        if (m_ready)
            StartPending();
        return true;
    }

    // Run drops scripts until the page is ready, so a Play or Stop that comes earlier is lost, not
    // queued.
    void Play() override { Run(QStringLiteral("tavelo.play()")); }
    void Stop() override { Run(QStringLiteral("tavelo.pause()")); }
    bool IsPlaying() const override { return m_playing; }

    void Unload() override
    {
        if (m_handler)
            m_handler->SetMovie(QString(), QString());
        // Without this, a page that becomes ready after Unload would still start the movie.
        m_pendingMovie.clear();
        m_playing = false;
        Run(QStringLiteral("tavelo.unload()"));
    }

private:
    void MakeView()
    {
        if (m_view)
            return;
        m_profile = new QWebEngineProfile(); // no storage name: off the record
        m_handler = new TFlashSchemeHandler(m_ruffleDir, m_profile);
        // Has to be in place before the page is loaded below, as the page's own address uses this
        // scheme.
        m_profile->installUrlSchemeHandler(kScheme, m_handler);
        // Made without a parent, so that the destructor alone decides when the page goes.
        m_page = new TFlashPage(
            m_profile, [this](const QString& report) { OnReport(report); }, nullptr);
        // Lets a script start playback without a click in the page.
        m_page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        m_view = new QWebEngineView(m_parent);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_view->setPage(m_page);
        m_page->load(QUrl(QStringLiteral("%1://%2/index.html").arg(QLatin1String(kScheme), QLatin1String(kHost))));
    }

    void OnReport(const QString& report)
    {
        if (report == QLatin1String("ready")) {
            // Set before StartPending, because Run ignores scripts while it is false.
            m_ready = true;
            StartPending();
        } else if (report == QLatin1String("playing") || report == QLatin1String("paused")) {
            m_playing = report == QLatin1String("playing");
        } else if (report == QLatin1String("started")) {
            emit Started();
        } else if (report == QLatin1String("refused")) {
            m_playing = false;
            emit Refused();
        }
    }

    void StartPending()
    {
        if (m_pendingMovie.isEmpty())
            return;
        // The address is ours: scheme, host and a random hexadecimal name.
        Run(QStringLiteral("tavelo.load(\"%1\")").arg(m_pendingMovie));
        // Cleared once sent, so a further "ready" does not load the movie again.
        m_pendingMovie.clear();
    }

    void Run(const QString& script)
    {
        if (m_page && m_ready)
            m_page->runJavaScript(script);
    }

    QWidget* m_parent = nullptr;
    QString m_ruffleDir;
    QWebEngineProfile* m_profile = nullptr;
    TFlashSchemeHandler* m_handler = nullptr;
    TFlashPage* m_page = nullptr;
    QPointer<QWebEngineView> m_view;
    QString m_pendingMovie;
    bool m_ready = false;
    bool m_playing = false;
};

} // namespace

void RegisterFlashScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    // Host syntax gives the addresses a host and no port, which is what the handler compares with
    // kHost.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::unique_ptr<IFlashControl> CreateFlashControl(QWidget* parent, const QString& ruffleDir)
{
    // Without the resources the handler could not open ":/flash/index.html", and the view would
    // stay without its page.
    InitFlashResources();
    return std::make_unique<TRuffleFlashControl>(parent, ruffleDir);
}

} // namespace platform
