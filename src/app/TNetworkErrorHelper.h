#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// Turns a service's result code into the text shown to the user. Codes are looked up within
// a category, because services reuse codes with other meanings. The tables are translated once,
// when the object is first used; the fallback "System busy" is translated at each call.
class TNetworkErrorHelper : public QObject
{
    Q_OBJECT
public:
    static TNetworkErrorHelper* Instance();
    // Deletes the instance; the next Instance() makes a new one. Before the application object goes.
    static void Shutdown();
    static QString DownloadCategory();
    static QString LoginCategory();

    // Empty for an unknown category; "System busy[<code>]" for an unknown code.
    QString GetErrorMessage(const QString& category, const QString& code) const;

private:
    TNetworkErrorHelper();

    QMap<QString, QMap<QString, QString>> m_messages;
};
