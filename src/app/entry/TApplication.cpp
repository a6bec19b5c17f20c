/*
 * Prepares the process before the main window and keeps the program to one running instance.
 * InitInstance creates the folders, this run's crash folder and the log, then StartLocalServer
 * either takes the instance lock or passes the link to the running instance; language, skin, style
 * sheet and font follow only in the first case. While it runs, the socket receives links from
 * later starts. Once OnExit has set an exit status, the same socket tells a waiting start that
 * this instance is leaving, and the destructor releases everything before it sends "exited".
 */
#include "app/entry/TApplication.h"

#include "app/TAppFont.h"
#include "app/TCommonApp.h"
#include "app/TLogManager.h"
#include "platform/Paths.h"
#include "platform/TNamedEvent.h"
#include "platform/qt/SmallIni.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QResource>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstring>
#include <functional>
#include <memory>

namespace {
// The status words sent over the socket. The leaving instance writes them and the next start
// compares them, so both sides must use the same text.
const QString kExiting = QStringLiteral("exiting");
const QString kExited = QStringLiteral("exited");
const QString kInstanceKey = QStringLiteral("Instance");
const QString kLanguageKey = QStringLiteral("Language");
const QString kSystemLanguage = QStringLiteral("system");
constexpr int kConnectWaitMs = 100;
// A start that finds the instance lock held retries this often, and at most this long, until the
// running instance answers on its socket or the lock is free.
constexpr int kLockRetryMs = 50;
// Counted from the first try, or from the moment a leaving instance was seen to quit.
constexpr int kPrimaryWaitMs = 5000;
// The lock held for the whole run by the instance that serves the socket.
const char kInstanceLockName[] = "TaveloInstance";
// A running instance sends no status, so a later start waits this long before it hands over its
// link. It must stay below kLinkWaitMs, or the receiver gives up before the link is sent.
constexpr int kStatusWaitMs = 1000;
constexpr int kLinkWaitMs = 3000;
// Long, because the old instance may still have work to finish between "exiting" and its end.
constexpr int kExitWaitMs = 30000;
// A link longer than this is not a link; the hand-over ignores it.
constexpr int kMaxLinkBytes = 64 * 1024;

std::unique_ptr<QSettings> OpenIni(const QString& path)
{
    auto ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Has to be set before the first value is read or written, or non-ASCII text is not treated as
    // UTF-8.
    ini->setIniCodec("UTF-8");
    return ini;
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // QApplication has already taken the options it knows out of argc and argv, so index 1 is the
    // first argument meant for this program.
    for (int i = 0; i < argc; ++i)
        m_arguments.append(QString::fromLocal8Bit(argv[i]));
}

TApplication::~TApplication()
{
    TLogManager::Instance()->Uninit();
    // Deleting the QTemporaryDir removes this run's folder. A run that crashes never gets here, so
    // its folder stays behind for the next start to find.
    m_instanceDir.reset();
    UnloadResource();
    if (m_localServer) {
        // A start that connected while the event loop was ending gets its answer too.
        if (!m_peerSocket && m_localServer->hasPendingConnections())
            m_peerSocket = m_localServer->nextPendingConnection();
        // Before "exited": the next instance must not find our name and remove its own later.
        m_localServer->close();
    }
    // Then the lock, so the start that waits for "exited" can take it at once.
    if (m_instanceLock)
        m_instanceLock->Close();
    // The last step, as a start that reads "exited" goes straight for the lock and the socket
    // name.
    OnExit(kExited);
    qDebug() << "TApplication::~TApplication";
}

// Returns 0 to go on, or a negative number for the step that ended the start. -4 is also the
// normal result when another instance took the link. The log is opened before StartLocalServer so
// that its messages are kept.
int TApplication::InitInstance()
{
    if (!CreateDataDirs())
        return -1;
    if (!CreateInstanceDir())
        return -2;
    if (!TLogManager::Instance()->Init(false))
        return -3;
    if (!StartLocalServer()) {
        // The running instance is still the latest run; its folder must stay the one checked for a crash.
        WriteInstanceRecord(m_previousInstanceName);
        // CreateInstanceDir has already put this start's name into the record, before it was known
        // that another instance runs. With no previous name the key is removed again.
        return -4;
    }
    TLogManager::Instance()->SeparateRun();
    LogStart();
    if (m_arguments.size() >= 2)
        TCommonApp::Instance()->SetStartUrl(QUrl(m_arguments.at(1), QUrl::TolerantMode));
    // The order matters: the skin is registered before LoadQss lists the resources, and
    // LoadLanguage sets the pixel size that SetFont reads.
    LoadLanguage();
    LoadResource();
    LoadQss();
    SetFont();
    return 0;
}

void TApplication::LogStart()
{
    qInfo().noquote() << "Tavelo Suite Start"
                      << "PID" << QCoreApplication::applicationPid() << "Version" << kVersion << "UpdateTime"
                      << "2018/08/01 15:34:03";
    qInfo().noquote() << "TApplication::InitInstance"
                      << "argument" << m_arguments.size();
    for (const QString& argument : qAsConst(m_arguments))
        qInfo().noquote() << argument;
    qInfo().noquote() << "TApplication::InitInstance"
                      << "software OpenGL" << testAttribute(Qt::AA_UseSoftwareOpenGL);
    qInfo().noquote() << "TApplication::InitInstance"
                      << "last instance" << TCommonApp::Instance()->GetLastInstanceName();
}

bool TApplication::CreateDataDirs()
{
    TCommonApp* store = TCommonApp::Instance();
    // Kept as functions, so the getters run in this order and stop at the first that returns an
    // empty path.
    const QList<std::function<QString()>> folders = {
        [store] { return store->GetAppDir(); },       [store] { return store->GetTranslationsDir(); },
        [store] { return store->GetResourcesDir(); }, [store] { return store->GetAppDataDir(); },
        [store] { return store->GetConfigDir(); },    [store] { return store->GetDBDir(); },
        [store] { return store->GetDeviceDir(); },    [store] { return store->GetDefaultDownloadDir(); },
        [store] { return store->GetLogDir(); },       [store] { return store->GetTempDir(); },
        [store] { return store->GetThumbnailDir(); }, [store] { return store->GetUsersDir(); },
    };
    for (const auto& folder : folders) {
        if (folder().isEmpty())
            return false;
    }
    return true;
}

bool TApplication::CreateInstanceDir()
{
    TCommonApp* store = TCommonApp::Instance();
    // A name that is already set keeps its folder, so a repeated call changes nothing.
    if (!store->GetInstanceName().isEmpty())
        return true;
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
    const QString crashDir = store->GetCrashDir();
    if (crashDir.isEmpty())
        return false;
    // The random characters that replace XXXXXX keep two starts within the same second apart.
    m_instanceDir = std::make_unique<QTemporaryDir>(crashDir + QDir::separator() + time + QStringLiteral("_XXXXXX"));
    if (!m_instanceDir->isValid())
        return false;
    const QString path = QDir::fromNativeSeparators(m_instanceDir->path());
    // The part after the last slash: "/crash/t_ab12Cd" gives "t_ab12Cd".
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    store->SetInstanceName(name);
    const QString record = store->GetInstanceIniFile();
    // Read before the record is overwritten below. QSettings steps in when the small reader
    // returns false.
    if (!platform::ReadSmallIni(record, kInstanceKey, &m_previousInstanceName))
        m_previousInstanceName = OpenIni(record)->value(kInstanceKey).toString();
    if (!m_previousInstanceName.isEmpty())
        store->SetLastInstanceName(m_previousInstanceName);
    WriteInstanceRecord(name);
    return true;
}

// The record lives for one run and a second start reads it at once: it need not wait for the
// disk (a power cut ends the run anyway, and a record lost with it only skips one crash check).
void TApplication::WriteInstanceRecord(const QString& name)
{
    const QString path = TCommonApp::Instance()->GetInstanceIniFile();
    // An empty name means no record, so the key is removed rather than stored empty.
    const bool written = name.isEmpty() ? platform::RemoveFromSmallIni(path, kInstanceKey)
                                        : platform::WriteSmallIni(path, kInstanceKey, name);
    if (written)
        return;
    auto ini = OpenIni(path);
    if (name.isEmpty())
        ini->remove(kInstanceKey);
    else
        ini->setValue(kInstanceKey, name);
    ini->sync();
}

QString TApplication::LocalServerPath()
{
    // An empty result tells StartLocalServer to run without the single-instance check.
    const std::string runtimeDir = platform::PrivateRuntimeDir();
    if (runtimeDir.empty())
        return QString();
    const QString path = QString::fromStdString(runtimeDir) + QStringLiteral("/Tavelo");
    // Counted in UTF-8 bytes, as the limit of a socket address is in bytes: "é" takes two.
    if (static_cast<std::size_t>(path.toUtf8().size()) <= platform::MaxSocketPathLength())
        return path;
    // Too long for a socket address: a short private folder holds it, under a name of this
    // runtime folder, so that two runtime folders never share a socket.
    const std::string shortDir = platform::ShortPrivateDir();
    if (shortDir.empty())
        return QString();
    // The hash only makes a name. It is the same for each start with this runtime folder, and its
    // 16 digits plus "-Tavelo" take just 23 characters.
    const QByteArray tag = QCryptographicHash::hash(QByteArray::fromStdString(runtimeDir), QCryptographicHash::Sha1);
    return QString::fromStdString(shortDir) + QLatin1Char('/') + QString::fromLatin1(tag.toHex().left(16))
           + QStringLiteral("-Tavelo");
}

// The instance lock decides which start serves the socket; the socket only carries links.
bool TApplication::StartLocalServer()
{
    // True lets this start go on, false makes it leave.
    const QString path = LocalServerPath();
    if (path.isEmpty()) {
        // A socket in the shared temp folder could be planted by another user: run unguarded instead.
        qWarning() << "TApplication::StartLocalServer"
                   << "no private runtime folder, single instance not checked";
        return true;
    }
    QElapsedTimer waiting;
    waiting.start();
    // Each round tries the lock first, then the socket. A lock left by an instance that just ended
    // is thus picked up in the next round.
    for (;;) {
        if (TakeInstanceLock()) {
            BecomeServer(path);
            return true;
        }
        // The lock's holder runs, is still starting, or is closing.
        if (ConnectToPrimary(path)) {
            // False means the other instance is staying, so it gets the link. True means it has
            // quit or is about to let go of the lock, and the loop tries to take it.
            if (!WaitForPreviousInstanceQuit()) {
                HandOverLink();
                delete m_peerSocket;
                m_peerSocket = nullptr;
                return false;
            }
            // The wait for the old instance can last 30 s and would use up the 5 s limit, so the
            // time for taking the lock starts anew.
            waiting.restart();
        }
        if (waiting.elapsed() > kPrimaryWaitMs) {
            qWarning() << "TApplication::StartLocalServer"
                       << "the running instance holds its lock but does not answer";
            delete m_peerSocket;
            m_peerSocket = nullptr;
            return false;
        }
        QThread::msleep(kLockRetryMs);
    }
}

bool TApplication::TakeInstanceLock()
{
    // Made once and kept, so later rounds repeat Create on the same object and the destructor can
    // close it.
    if (!m_instanceLock)
        m_instanceLock = std::make_unique<platform::TNamedEvent>(kInstanceLockName);
    int error = 0;
    switch (m_instanceLock->Create(&error)) {
    case platform::TNamedEvent::ECreate::Created:
        return true;
    case platform::TNamedEvent::ECreate::AlreadyExists:
        return false;
    case platform::TNamedEvent::ECreate::Failed:
        break;
    }
    qWarning() << "TApplication::StartLocalServer"
               << "instance lock failed, single instance not checked:" << QString::fromLocal8Bit(std::strerror(error));
    // A lock that cannot be created counts as taken: a start without the check is preferred to
    // none.
    return true;
}

bool TApplication::ConnectToPrimary(const QString& path)
{
    // abort() drops the old connection and its unread data at once, so the same socket can connect
    // again in the next round.
    if (m_peerSocket)
        m_peerSocket->abort();
    else
        m_peerSocket = new QLocalSocket;
    m_peerSocket->connectToServer(path, QIODevice::ReadWrite);
    // The socket stays in m_peerSocket after a failure too; the callers reuse or delete it.
    return m_peerSocket->waitForConnected(kConnectWaitMs);
}

bool TApplication::WaitForPreviousInstanceQuit()
{
    // Silence is the answer of an instance that keeps running, as it writes a status only once it
    // is leaving.
    if (!m_peerSocket->waitForReadyRead(kStatusWaitMs))
        return false;
    const QString text = QString::fromUtf8(m_peerSocket->readAll());
    // Searched for, not compared, because both words can arrive in one read as "exitingexited".
    if (text.contains(kExited)) {
        qDebug() << "TApplication::WaitForPreviousInstanceQuit"
                 << "previous Instance exited!";
        return true;
    }
    if (text != kExiting)
        return false;
    qDebug() << "TApplication::WaitForPreviousInstanceQuit"
             << "previous Instance exiting!";
    // The state is tested first because waitForDisconnected() returns false on a socket that is
    // already unconnected. The end of the connection is enough here; a later "exited" need not be
    // read.
    if (m_peerSocket->state() == QLocalSocket::UnconnectedState || m_peerSocket->waitForDisconnected(kExitWaitMs)) {
        qDebug() << "TApplication::WaitForPreviousInstanceQuit"
                 << "previous Instance exited!(socket disconnected)";
        return true;
    }
    qWarning() << "TApplication::WaitForPreviousInstanceQuit"
               << "wait previous Instance exited fail!";
    return false;
}

void TApplication::HandOverLink()
{
    if (m_arguments.size() < 2) {
        qDebug() << "TApplication::StartLocalServer"
                 << "no url indicated,sending focus";
        // Sent in place of a link, since the receiver ignores a connection that brings no bytes.
        m_peerSocket->write("tavelo://focus");
    } else {
        qDebug().noquote() << "TApplication::StartLocalServer"
                           << "sending" << m_arguments.at(1);
        m_peerSocket->write(m_arguments.at(1).toUtf8());
    }
    // The caller deletes the socket next, so the bytes must be out by then. The closed connection
    // then tells ReadPeerLink that the link is complete.
    const bool sent = m_peerSocket->waitForBytesWritten(kExitWaitMs);
    qDebug() << "TApplication::StartLocalServer"
             << "send" << sent;
}

void TApplication::BecomeServer(const QString& path)
{
    // A socket may be left from earlier rounds of the loop, and m_peerSocket must be empty for
    // OnNewConnection to accept a waiting start later.
    delete m_peerSocket;
    m_peerSocket = nullptr;
    // Listening replaces whatever is at the path, so a name is taken over only when nobody answers
    // on it: then it is left over from a run that crashed.
    if (QFileInfo::exists(path) && ConnectToPrimary(path)) {
        qWarning() << "TApplication::BecomeServer"
                   << "cannot listen on" << path << ": a process without the instance lock answers there";
        delete m_peerSocket;
        m_peerSocket = nullptr;
        return;
    }
    delete m_peerSocket;
    m_peerSocket = nullptr;
    m_localServer = new QLocalServer(this);
    // Lets only this user connect; it takes effect only when set before listen().
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A failure does not stop the program. It keeps the lock, so later starts find no answer and
    // leave after their 5 s.
    if (!m_localServer->listen(path)) {
        qWarning() << "TApplication::BecomeServer"
                   << "cannot listen on" << path << ":" << m_localServer->errorString();
        return;
    }
    connect(m_localServer, &QLocalServer::newConnection, this, &TApplication::OnNewConnection);
}

void TApplication::OnNewConnection()
{
    QLocalSocket* socket = m_localServer ? m_localServer->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    // Empty until OnExit is called: up to then a connection brings a link, afterwards it comes
    // from a start that wants to know when it may take over.
    if (m_exitStatus.isEmpty()) {
        ReadPeerLink(socket);
        return;
    }
    // Only one waiting start is kept and told the status.
    if (m_peerSocket) {
        qDebug() << "TApplication::OnNewConnection"
                 << "a new app has waitting for start!";
        return;
    }
    // Kept beyond this call, so OnExit can send "exited" on the same connection.
    m_peerSocket = socket;
    m_peerSocket->write(m_exitStatus.toUtf8());
    // Waits for the write itself, because the event loop may be about to end.
    const bool written = m_peerSocket->waitForBytesWritten(kExitWaitMs);
    qDebug().noquote() << "TApplication::OnNewConnection"
                       << "send exit status: " << m_exitStatus << ", ret:" << written;
}

// Reads the link of a later start without blocking the window: until the peer hangs up or 3 s pass.
void TApplication::ReadPeerLink(QLocalSocket* socket)
{
    struct TState {
        QByteArray data;
        bool done = false;
    };
    // Shared by the lambdas, which run after this function has returned.
    auto state = std::make_shared<TState>();
    auto readSome = [socket, state] {
        // Never holds more than one byte over the limit: with 65536 bytes stored, one more is
        // requested, and that byte proves the link too long.
        state->data += socket->read(kMaxLinkBytes + 1 - state->data.size());
        // abort() ends the connection, so its disconnected signal leads to finish, which then
        // reports the length.
        if (state->data.size() > kMaxLinkBytes)
            socket->abort();
    };
    auto finish = [this, socket, state, readSome] {
        // The timer, the disconnect and the late call below can each get here; the flag lets only
        // the first one deliver the link.
        if (state->done)
            return;
        state->done = true;
        // Picks up bytes that are still buffered when the peer has hung up.
        readSome();
        socket->deleteLater();
        if (state->data.isEmpty()) {
            qDebug() << "TApplication::OnNewConnection"
                     << "waitForReadyRead timeout";
        } else if (state->data.size() > kMaxLinkBytes) {
            qWarning() << "TApplication::OnNewConnection"
                       << "link too long, ignored";
        } else {
            qDebug() << "TApplication::OnNewConnection"
                     << "received" << state->data;
            emit UrlReceived(QUrl(QString::fromUtf8(state->data), QUrl::TolerantMode));
        }
    };
    // A child of the socket, so it goes when the socket is deleted and cannot fire afterwards.
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, finish);
    connect(socket, &QLocalSocket::readyRead, socket, readSome);
    connect(socket, &QLocalSocket::disconnected, socket, finish);
    timer->start(kLinkWaitMs);
    // The peer may have hung up before the signals were connected, and then no disconnected signal
    // would follow. The zero timer runs finish from the event loop instead of waiting out the 3 s.
    if (socket->state() != QLocalSocket::ConnectedState)
        QTimer::singleShot(0, socket, finish);
}

// Setting the status also switches OnNewConnection from reading links to answering with it. With
// no start waiting, that is all that happens.
void TApplication::OnExit(QString strExitStatus)
{
    m_exitStatus = strExitStatus;
    qDebug().noquote() << "TApplication::OnExit"
                       << "recv exit status:" << m_exitStatus;
    if (!m_peerSocket)
        return;
    m_peerSocket->write(m_exitStatus.toUtf8());
    // Writes what it can without waiting for the peer.
    const bool flushed = m_peerSocket->flush();
    qDebug().noquote() << "TApplication::OnExit"
                       << "send exit status: " << m_exitStatus << ", ret:" << flushed;
    // After "exiting" the connection stays open, since its end is what the waiting start takes as
    // the sign that this instance is gone.
    if (m_exitStatus == kExited) {
        m_peerSocket->disconnectFromServer();
        m_peerSocket->deleteLater();
        m_peerSocket = nullptr;
    }
}

void TApplication::LoadLanguage()
{
    TCommonApp* store = TCommonApp::Instance();
    QString language;
    {
        // Written back only when missing: the stored text stays the same, and a start does not
        // rewrite the user's settings every time.
        const QString path = store->GetAppIniFile();
        auto ini = OpenIni(path);
        language = ini->value(kLanguageKey, kSystemLanguage).toString();
        if (!ini->contains(kLanguageKey)) {
            // A file with no other setting yet loses nothing if a power cut takes it: it needs no disk wait.
            ini.reset();
            // QSettings writes the value only when the small writer returns false.
            if (!platform::WriteSmallIni(path, kLanguageKey, language))
                OpenIni(path)->setValue(kLanguageKey, language);
        }
    }
    // "system" is never used as a file name: it becomes "zh_CN" on a Chinese system and "en" on
    // others.
    if (language.compare(kSystemLanguage, Qt::CaseInsensitive) == 0)
        language = QLocale::system().language() == QLocale::Chinese ? QStringLiteral("zh_CN") : QStringLiteral("en");
    // The interface code knows just two values, while the file names below keep the full setting:
    // "zh_TW" looks for "Tavelo_Win_zh_TW.qm" but has the code "zh".
    QString uiCode = language.startsWith(QStringLiteral("zh"), Qt::CaseInsensitive) ? QStringLiteral("zh")
                                                                                    : QStringLiteral("en");
    const QString dir = store->GetTranslationsDir();
    // Members, because installTranslator() does not take ownership and the translators must live
    // as long as they are installed.
    if (!m_qtTranslator)
        m_qtTranslator = std::make_unique<QTranslator>();
    if (!m_appTranslator)
        m_appTranslator = std::make_unique<QTranslator>();
    // Qt's own texts are English in the source and need no file for it.
    if (language != QStringLiteral("en")) {
        const QString file = QStringLiteral("qt_%1.qm").arg(language);
        const bool loaded = m_qtTranslator->load(file, dir);
        qDebug().noquote() << "TApplication::LoadLanguage"
                           << "load" << file << (loaded ? "success" : "fail");
        if (loaded)
            installTranslator(m_qtTranslator.get());
    }
    const QString file = QStringLiteral("Tavelo_Win_%1.qm").arg(language);
    int pixelSize = 14;
    if (m_appTranslator->load(file, dir)) {
        qDebug().noquote() << "TApplication::LoadLanguage"
                           << "load" << file << "success";
        installTranslator(m_appTranslator.get());
    } else {
        qDebug().noquote() << "TApplication::LoadLanguage"
                           << "load" << file << "fail";
        // Without a translation file the source texts are shown, so the interface code and the
        // smaller size of 13 pixels go with English, whatever the setting says.
        uiCode = QStringLiteral("en");
        pixelSize = 13;
    }
    store->SetFontPixelSize(pixelSize);
    store->InitLanguages(uiCode);
}

void TApplication::LoadResource()
{
    TCommonApp* store = TCommonApp::Instance();
    QString skin = OpenIni(store->GetAppIniFile())->value(QStringLiteral("Skin"), QStringLiteral("default")).toString();
    // The store gets the configured name; the fallback below changes only the local one.
    store->SetSkin(skin);
    qDebug().noquote() << "TApplication::LoadResource" << store->GetCustomVersion() << skin;
    const QString dir = store->GetResourcesDir();
    auto pathOf = [&dir](const QString& name) -> QString {
        return dir + QDir::separator() + name + QStringLiteral(".rcc");
    };
    m_skinResourcePath = pathOf(skin);
    // Opening is the test that the file exists and can be read. The temporary QFile closes again
    // at the end of the condition.
    if (!QFile(m_skinResourcePath).open(QIODevice::ReadOnly)) {
        const QString fileName = skin + QStringLiteral(".rcc");
        // The default skin has nothing further to fall back to.
        if (skin == QStringLiteral("default")) {
            qCritical().noquote() << "TApplication::LoadResource" << fileName << "not exists";
            return;
        }
        qDebug().noquote() << "TApplication::LoadResource" << fileName << "not exists,switch to default.rcc";
        skin = QStringLiteral("default");
        m_skinResourcePath = pathOf(skin);
        if (!QFile(m_skinResourcePath).open(QIODevice::ReadOnly)) {
            qCritical().noquote() << "TApplication::LoadResource" << skin + QStringLiteral(".rcc") << "not exists";
            return;
        }
    }
    const QString fileName = skin + QStringLiteral(".rcc");
    if (!QResource::registerResource(m_skinResourcePath)) {
        qCritical().noquote() << "TApplication::LoadResource" << fileName << "register fail";
        // Nothing was registered, so UnloadResource must have nothing to undo.
        m_skinResourcePath.clear();
        return;
    }
    qDebug().noquote() << "TApplication::LoadResource" << fileName << "success";
}

void TApplication::UnloadResource()
{
    if (m_skinResourcePath.isEmpty())
        return;
    // Needs the same path that was registered, which is why it is kept in a member.
    QResource::unregisterResource(m_skinResourcePath);
    m_skinResourcePath.clear();
}

void TApplication::LoadQss()
{
    QString styleSheet;
    const QDir qssDir(QStringLiteral(":/qss/"));
    // Sorted by name without regard to case, because of two equally specific style rules the later
    // one wins: the file names set the priority.
    const QFileInfoList files = qssDir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        if (!info.fileName().endsWith(QStringLiteral(".qss"), Qt::CaseInsensitive))
            continue;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << "TApplication::LoadQss" << info.absoluteFilePath() << "load fail";
            continue;
        }
        styleSheet += QString::fromUtf8(file.readAll());
        qDebug().noquote() << "TApplication::LoadQss" << info.absoluteFilePath() << "load success";
    }
    // Each call replaces the whole style sheet, so the files are joined first and set together.
    setStyleSheet(styleSheet);
}

void TApplication::SetFont()
{
    TAppFont::InstallSubstitutions();
    // Starts from the current font, so attributes other than family and size keep their values.
    QFont appFont = font();
    appFont.setFamily(TAppFont::Family());
    // LoadLanguage has stored 14, or 13 when no translation was loaded.
    appFont.setPixelSize(TCommonApp::Instance()->GetFontPixelSize());
    qDebug() << "TApplication::SetFont" << appFont;
    setFont(appFont);
}
