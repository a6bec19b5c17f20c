#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QAuthenticator;

// One preview request in flight: collects the body, gives up after 20000 ms (the body then
// becomes the time-out answer and the request is aborted) and answers an authentication
// challenge of its own request, only over https to the configured preview server, with the
// configured credentials. Owns the network reply: deleting this object aborts the request if
// it still runs and deletes the network reply. GUI thread only.
class THttpReply : public QObject
{
    Q_OBJECT
public:
    explicit THttpReply(QNetworkReply* reply);
    ~THttpReply() override;

    // "request time out!" for "333333", else empty.
    QString GetErrorMessage(const QString& code) const;
    bool IsFinished() const;
    bool IsRunning() const;
    void StartTimer();
    void StopTimer();
    QByteArray GetBody() const { return m_body; }

signals:
    void signalHttpFinished();
    void signalDownloadProgress(qlonglong received, qlonglong total);

public slots:
    void Abort();
    virtual void CancelProgress();
    virtual void AuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    virtual void HttpReadyRead();
    virtual void Error(QNetworkReply::NetworkError code);
    void OnTimerTick();

protected:
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_cancelled = false;
    QTimer m_timer;
    QNetworkReply::NetworkError m_lastError = QNetworkReply::NoError;

private:
    void OnReplyFinished();
    bool MayAnswer(QNetworkReply* reply) const;

    bool m_answeredChallenge = false;
};
