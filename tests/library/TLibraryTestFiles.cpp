/*
 * Makes small container files and goods records for the library tests, and captures Qt log
 * messages so that tests can count them. CaptureLog() has to run before the code under test, and
 * LogLines() then searches what has arrived since.
 */
#include "tests/library/TLibraryTestFiles.h"

#include "tests/content/TContentFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>

namespace {

// Guards g_log, because Qt calls the message handler on whichever thread logs.
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The lock is released before the previous handler runs, so that handler does not hold up
        // other threads on this mutex.
        QMutexLocker lock(&g_logMutex);
        g_log.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}

QString Uuid(int seed)
{
    // Pads the seed to 32 hex digits: 26 becomes thirty zeros followed by "1a".
    return QStringLiteral("%1").arg(seed, 32, 16, QLatin1Char('0'));
}

} // namespace

QString TLibraryTestFiles::Zav(const QString& dir, const QString& name, int uuidSeed, int prefix)
{
    const QString path = QDir(dir).filePath(name);
    const QJsonObject description{{QStringLiteral("guid"), Uuid(uuidSeed)},
                                  {QStringLiteral("prefix"), prefix},
                                  {QStringLiteral("service_code"), QStringLiteral("000000")}};
    // An empty path reports that the file could not be made.
    return TContentFixtures::MakeZav(path, description) ? path : QString();
}

QString TLibraryTestFiles::Zozu(const QString& dir, const QString& name, int uuidSeed)
{
    const QString path = QDir(dir).filePath(name);
    const QJsonObject description{{QStringLiteral("pad_to"), 3000},
                                  {QStringLiteral("info"), QJsonObject{{QStringLiteral("UUID"), Uuid(uuidSeed)}}}};
    return TContentFixtures::MakeZozu(path, description) ? path : QString();
}

TZavGoodsInfo TLibraryTestFiles::ValidGoods(const QString& goodsId)
{
    TZavGoodsInfo info;
    info.goodsId = goodsId;
    info.name = QStringLiteral("Goods ") + goodsId;
    info.zavType = 1;
    info.shopId = QStringLiteral("shop");
    return info;
}

void TLibraryTestFiles::CaptureLog()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
    static bool installed = false;
    // Installed once: a second installation would return Capture itself as the previous handler,
    // and it would call itself without end.
    if (!installed)
        g_previous = qInstallMessageHandler(&Capture);
    installed = true;
}

int TLibraryTestFiles::LogLines(const QString& text)
{
    QMutexLocker lock(&g_logMutex);
    int count = 0;
    for (const QString& line : qAsConst(g_log))
        count += line.contains(text) ? 1 : 0;
    return count;
}
