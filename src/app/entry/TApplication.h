#pragma once

#include "app/AppVersion.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace platform {
class TNamedEvent;
}

class QLocalServer;
class QLocalSocket;
class QTemporaryDir;
class QTranslator;

// The main program's application object. InitInstance decides whether the GUI starts:
// data folders, this run's instance folder (kept only when the run ends abnormally), the
// log thread, one instance per user (a later start hands its link over the local socket
// "Tavelo" and ends), then language, skin, style sheet and font.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    // The program's version as it reports it.
    static constexpr const char* kVersion = kTaveloVersion;

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // 0, or -1 folders, -2 instance folder, -3 logging, -4 another instance took the link.
    int InitInstance();
    void UnloadResource();

    // Full path of the single-instance socket; empty without a private runtime folder.
    static QString LocalServerPath();

signals:
    void UrlReceived(QUrl url);

public slots:
    void OnExit(QString strExitStatus);
    void OnNewConnection();

private:
    bool CreateDataDirs();
    bool CreateInstanceDir();
    // Records the latest run's instance name (empty: none) in instance.ini.
    void WriteInstanceRecord(const QString& name);
    bool StartLocalServer();
    bool TakeInstanceLock();
    bool ConnectToPrimary(const QString& path);
    bool WaitForPreviousInstanceQuit();
    void HandOverLink();
    void BecomeServer(const QString& path);
    void ReadPeerLink(QLocalSocket* socket);
    void LogStart();
    void LoadLanguage();
    void LoadResource();
    void LoadQss();
    void SetFont();

    QStringList m_arguments;
    std::unique_ptr<QTemporaryDir> m_instanceDir;
    std::unique_ptr<platform::TNamedEvent> m_instanceLock;
    QLocalServer* m_localServer = nullptr;
    QString m_skinResourcePath;
    QLocalSocket* m_peerSocket = nullptr;
    QString m_exitStatus;
    QString m_previousInstanceName;
    std::unique_ptr<QTranslator> m_qtTranslator;
    std::unique_ptr<QTranslator> m_appTranslator;
};
