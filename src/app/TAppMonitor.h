#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QEventLoop;
class QJsonObject;
class QNetworkAccessManager;

// Usage reports of each run to the usage-statistics server: one when the main window has been
// built, one when it closes. Best effort: each report waits at most about 500 ms on the GUI
// thread, whatever the server does, and its outcome is only logged. The installation is named
// by a client id kept in the user's settings ("ClientUUID").
class TAppMonitor : public QObject
{
    Q_OBJECT
public:
    static TAppMonitor* Instance();
    static void Shutdown();

    bool UpLoadStartupTime();
    bool UpLoadShutdownTime(int shutdownCode);
    // 32 lower-case hexadecimal digits, made and stored on first use.
    QString GetClientUUID() const;
    // OS name, bits and screen size, with no separator.
    QString GetSystemInfo() const;
    static QString GetOSName();
    static QString GetOSBits();
    static QString GetScreenSize();

public slots:
    void OnUpLoadStartupTimeFinished();
    void OnUpLoadStartupTimeError(QNetworkReply::NetworkError err);
    void OnUpLoadShutdownTimeFinished();
    void OnUpLoadShutdownTimeError(QNetworkReply::NetworkError err);
    void OnTimeout();

private:
    using TFinishedSlot = void (TAppMonitor::*)();
    using TErrorSlot = void (TAppMonitor::*)(QNetworkReply::NetworkError);

    TAppMonitor();
    void Report(const char* name, const QString& url, const QJsonObject& body, TFinishedSlot finished,
                TErrorSlot error);
    QNetworkReply* CurrentReply() const;
    void ReplyFinished(const char* slotName);
    void ReplyFailed(const char* slotName, QNetworkReply::NetworkError err);
    void EndWait();

    QNetworkAccessManager* m_manager = nullptr;
    int m_timedOut = 0;
    QEventLoop* m_loop = nullptr;
    quint64 m_startTime = 0;
    QTimer m_timer;
    QString m_clientVersion;
    // The reply of the report now waiting; replies of earlier reports are ignored.
    QPointer<QNetworkReply> m_current;
    bool m_waitEnded = false;
};
