#pragma once

#include "app/TJsonArray.h"
#include "content/records/TZavCode.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QStringList>

// Asks the own server which goods hold one or more printed codes. A widget creates one for a
// code, connects to SearchFinished and starts the search; the object lives with its parent.
// GUI thread only.
class TZavCodeSearcher : public QObject
{
    Q_OBJECT
public:
    TZavCodeSearcher(const QList<TZavCode>& codes, QObject* parent = nullptr);
    TZavCodeSearcher(const TZavCode& code, QObject* parent = nullptr);

    // Starts one lookup; ignored while one is running.
    void Search(bool withSuffix, bool withVersion);

signals:
    // Once per started or refused search; ok only with a non-empty list.
    void SearchFinished(bool ok, QStringList lstGoodsId);

public slots:
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

private:
    TJsonArray requestBody(bool withSuffix, bool withVersion) const;
    static QStringList goodsIds(const QByteArray& data);

    QList<TZavCode> m_codes;
    bool m_busy = false;
};
