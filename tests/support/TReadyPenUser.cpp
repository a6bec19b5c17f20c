/*
 * Lays out a user's configuration and fake server data, then watches that user's monthly log for
 * the line that tells the pen is ready. Nothing is asked of the program directly: Prepare works
 * through files and the fake server, and WaitReady through the log text.
 */
#include "tests/support/TReadyPenUser.h"

#include "tests/fakes/TFakeServices.h"
#include "tests/support/TUserFolders.h"

#include <QDir>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

QString TReadyPenUser::StatusLine(int status)
{
    return QStringLiteral("TMenuWidget::OnDeviceStatusChanged %1").arg(status);
}

QString TReadyPenUser::LoginLine(int status)
{
    return QStringLiteral("TMenuWidget::OnLoginStatusChanged %1").arg(status);
}

bool TReadyPenUser::Prepare(TFakeServices& fake, const TUserFolders& user, const QString& systemId,
                            const QString& penId)
{
    const QString config = user.DataRoot() + QStringLiteral("/Config");
    if (!QDir().mkpath(config))
        return false;
    // The addresses are in the file before QSettings opens it, and its sync adds the two config
    // keys to them.
    fake.WriteServerUrls(config + QStringLiteral("/server.ini"));
    QSettings server(config + QStringLiteral("/server.ini"), QSettings::IniFormat);
    server.setValue(QStringLiteral("config/systemId"), systemId);
    server.setValue(QStringLiteral("config/signKeyFile"), fake.SignKeyFile());
    server.sync();
    QSettings app(config + QStringLiteral("/app.ini"), QSettings::IniFormat);
    app.setValue(QStringLiteral("AutoShowLogin"), 0);
    app.sync();
    // A pen maps to the user id of its owner; null stands for no owner.
    const QJsonObject pens{{penId, QJsonValue::Null}};
    return server.status() == QSettings::NoError && app.status() == QSettings::NoError
           && fake.SetAccounts(QJsonObject{{QStringLiteral("pens"), pens}});
}

bool TReadyPenUser::WaitReady(const TUserFolders& user, int timeoutMs)
{
    // The log is read afresh at each poll, and events are handled in between, so objects living in
    // the test's own process keep working during the wait.
    return QTest::qWaitFor([&] { return user.MonthlyText().contains(StatusLine(4)); }, timeoutMs);
}
