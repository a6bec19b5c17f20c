/*
 * Answers lookups of service result codes with text from two tables, one per category. The
 * constructor fills both tables through tr(), and it runs inside the first Instance() call, so a
 * translator has to be installed before that call for the entries to come out translated. After
 * that the tables are only read.
 */
#include "app/TNetworkErrorHelper.h"

#include "app/TInstanceHolder.h"

namespace {
TInstanceHolder<TNetworkErrorHelper> g_instance;
}

TNetworkErrorHelper* TNetworkErrorHelper::Instance()
{
    // The constructor is private, so the object is made in a lambda inside a member function,
    // which may call it.
    return g_instance.Get([] { return new TNetworkErrorHelper(); });
}

void TNetworkErrorHelper::Shutdown()
{
    g_instance.Reset();
}

QString TNetworkErrorHelper::DownloadCategory()
{
    return QStringLiteral("download");
}
QString TNetworkErrorHelper::LoginCategory()
{
    return QStringLiteral("login");
}

TNetworkErrorHelper::TNetworkErrorHelper()
{
    // operator[] creates the empty inner map, and the reference lets the inserts go straight into
    // m_messages.
    QMap<QString, QString>& download = m_messages[DownloadCategory()];
    download.insert(QStringLiteral("00000000"), tr("Success"));
    download.insert(QStringLiteral("DMS-00010001"), tr("Device model does not exist"));
    download.insert(QStringLiteral("DMS-00020007"), tr("Device does not exist"));
    download.insert(QStringLiteral("DMS-00030003"), tr("Device brand does not exist"));
    download.insert(QStringLiteral("RAS-00010009"), tr("Not purchased"));
    download.insert(QStringLiteral("RDS-00010003"), tr("Invalid device info"));

    QMap<QString, QString>& login = m_messages[LoginCategory()];
    login.insert(QStringLiteral("00000000"), tr("Success"));
    login.insert(QStringLiteral("01000006"), tr("Account is not activated"));
    login.insert(QStringLiteral("01000007"), tr("Account is frozen"));
    login.insert(QStringLiteral("01020201"), tr("Account does not exist"));
    login.insert(QStringLiteral("01020202"), tr("Incorrect password"));
    login.insert(QStringLiteral("01020203"), tr("Account is locked"));
    login.insert(QStringLiteral("01020204"), tr("Account is frozen"));
    login.insert(QStringLiteral("01020205"), tr("Account is not activated"));
    login.insert(QStringLiteral("01020209"), tr("Account type mismath"));
}

QString TNetworkErrorHelper::GetErrorMessage(const QString& category, const QString& code) const
{
    const auto group = m_messages.constFind(category);
    if (group == m_messages.constEnd())
        return QString();
    // A code known only in the other category is not found here.
    const auto message = group->constFind(code);
    if (message != group->constEnd())
        return *message;
    const QString busy = tr("System busy");
    // Code "123" gives "System busy[123]"; an empty code gives the text without brackets.
    return code.isEmpty() ? busy : busy + QLatin1Char('[') + code + QLatin1Char(']');
}
