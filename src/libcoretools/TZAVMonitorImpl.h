/*
 * Declares the one object that sends both reports and receives their replies as slots, keeping the
 * network manager and the times of the current run between calls.
 */
#pragma once

#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

// The monitor reports behind TZAVMonitor. After Release nothing more is sent.
class TZAVMonitorImpl : public QObject
{
    Q_OBJECT

public:
    static TZAVMonitorImpl& Instance();
    ~TZAVMonitorImpl() override;

    void ReportAppStartupTime();
    void ReportAppShutdownTime();
    void SetServerAddrDebug(const QString& address) { m_debugAddress = address; }
    // Deletes the access manager at once, with its replies.
    void Release();

    // These only read state and send nothing; the shut-down body depends on both stored times.
    QJsonObject StartupBody() const;
    QJsonObject ShutdownBody() const;

private slots:
    void OnReportAppStartupTimeFinished();
    void OnReportAppStartupTimeError(QNetworkReply::NetworkError err);
    void OnReportAppShutdownTimeFinished();
    void OnReportAppShutdownTimeError(QNetworkReply::NetworkError err);

private:
    TZAVMonitorImpl();
    // The path is appended to the server address, and what is the word that names the report in
    // log lines.
    QNetworkReply* Post(const char* path, const QJsonObject& body, const char* what);
    static void LogFinished(QNetworkReply* reply, const char* what);
    static void LogError(QNetworkReply* reply, const char* what);

    // Null until the first report is sent, and again after Release.
    QNetworkAccessManager* m_manager;
    bool m_released = false;
    // Seconds since the epoch; 0 until a start-up report is made.
    quint32 m_startTime = 0;
    quint32 m_shutdownTime = 0;
    QString m_debugAddress;
};
