// The real Tavelo offscreen with the pen stand-in on a test drive and the HTTP stand-in: a
// download link puts the served goods file on the pen, and the goods library finds it by code.
#include "tests/device/TDeviceLinkRig.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/library/TLibraryTestFiles.h"
#include "tests/support/TReadyPenUser.h"
#include "tests/support/TTavelo.h"
#include "tests/support/TUserFolders.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kSystemId = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr int kWaitMs = 30000;

QByteArray Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A file that can't be opened reads as empty, so a poll may call this before the file exists. The
// price is that missing and empty look the same to the caller.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The log lines of the goods library and the player, for a failure message.
QString Lines(const QString& log)
{
    QStringList kept;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("Goods")) || line.contains(QLatin1String("Player"))
            || line.contains(QLatin1String("Code")) || line.contains(QLatin1String("Monitor")))
            kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

} // namespace

class TestGoodsDownloadEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void downloadLinkPutsTheGoodsOnThePen();

private:
    bool PrepareUser(const TUserFolders& user);
    // A later start that hands its link to the running one.
    void Hand(const TUserFolders& user, const QString& link);

    TFakeServices m_fake;
    // Holds the source file for the life of the test object; the test itself works from the bytes
    // in m_served.
    QTemporaryDir m_files;
    QByteArray m_served;
};

void TestGoodsDownloadEndToEnd::initTestCase()
{
    TFakeServices::TOptions options;
    options.systemId = kSystemId;
    QVERIFY(m_fake.Start(options));
    const QString made = TLibraryTestFiles::Zav(m_files.path(), QStringLiteral("source.zav"), 77);
    QVERIFY(!made.isEmpty());
    m_served = ReadAll(made);
    // Empty bytes here would let the later digest comparison pass with no file on the pen, because
    // ReadAll gives empty for a missing file too.
    QVERIFY(!m_served.isEmpty());
}

// The reset comes first so that it can't undo what is set after it. The chain stops at the first
// step that fails, and the caller gets false.
bool TestGoodsDownloadEndToEnd::PrepareUser(const TUserFolders& user)
{
    if (!m_fake.Reset() || !TReadyPenUser::Prepare(m_fake, user, kSystemId, TDeviceLinkRig::DeviceId()))
        return false;
    // The later checks depend on these values: id 123 and file name book.zav give 123_book.zav on
    // the pen, and zavCode is what the second link asks for. The size is sent as text and must
    // match the served bytes.
    const QJsonObject goods{{QStringLiteral("id"), 123},
                            {QStringLiteral("name"), QStringLiteral("Goods 123")},
                            {QStringLiteral("zavType"), QStringLiteral("zav")},
                            {QStringLiteral("zavCode"), QStringLiteral("0000000042")},
                            {QStringLiteral("shopId"), QStringLiteral("12")},
                            {QStringLiteral("zavFileName"), QStringLiteral("book.zav")},
                            {QStringLiteral("zavFileSize"), QString::number(m_served.size())}};
    // The goods id leads to the bytes in two steps: 123 names the file g123, and g123 carries the
    // body. The body goes as base64 because JSON text can't hold raw bytes.
    return m_fake.SetGoods(QJsonArray{goods})
           && m_fake.SetDownloads(
               {{QStringLiteral("123"), QJsonObject{{QStringLiteral("file"), QStringLiteral("g123")}}}})
           && m_fake.AddFile({{QStringLiteral("name"), QStringLiteral("g123")},
                              {QStringLiteral("bodyBase64"), QString::fromLatin1(m_served.toBase64())}});
}

// Needs a Tavelo already running on the same user folders, since 252 is the exit code expected of
// a start that hands over its link. A failed check leaves only this helper; the calling test
// records the failure but runs on.
void TestGoodsDownloadEndToEnd::Hand(const TUserFolders& user, const QString& link)
{
    TTavelo later(user, {link});
    QVERIFY(later.Started());
    QCOMPARE(later.WaitForExit(), 252);
}

void TestGoodsDownloadEndToEnd::downloadLinkPutsTheGoodsOnThePen()
{
    // Started before Tavelo and declared before it, so the rig is also destroyed after it.
    TDeviceLinkRig rig;
    QString error;
    QVERIFY2(rig.Start(&error), qPrintable(error));
    TUserFolders user(QStringLiteral("goods"));
    QVERIFY(PrepareUser(user));
    // A download link from outside asks first; the user says yes.
    QProcessEnvironment answer;
    answer.insert(QStringLiteral("TAVELO_TEST_OUTSIDE_ANSWER"), QStringLiteral("yes"));
    // The answer goes to this process and not to the later starts, because this is the one that
    // acts on the handed links.
    TTavelo tavelo(user, {}, answer);
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    // The wait accepts any result of the init, so a failed init ends it at once instead of using
    // up the timeout. The check after it then tells result 0 from the others.
    QTRY_VERIFY_WITH_TIMEOUT(user.MonthlyText().contains(QStringLiteral("TDeviceManager::OnInitDone")),
                             TTavelo::kStartMs);
    if (!user.MonthlyText().contains(QStringLiteral("TDeviceManager::OnInitDone 0 ")))
        QSKIP("the device link ports are held by another program on this machine");
    QVERIFY2(TReadyPenUser::WaitReady(user), "the pen did not become ready");

    // The link comes from a later start: a start link runs before the device link starts.
    Hand(user, QStringLiteral("tavelo://download?goodsId=123"));
    const QString onPen = rig.DriveFolder() + QStringLiteral("/ZAVBooks/123_book.zav");
    // Until the file is complete the digests differ, so the poll covers a missing file as well as
    // a half-written one.
    QTRY_COMPARE_WITH_TIMEOUT(Sha256(ReadAll(onPen)), Sha256(m_served), kWaitMs);
    // The transfer writes under the .down name, and that name must be gone once the finished file
    // is there.
    QVERIFY(!QFile::exists(onPen + QStringLiteral(".down")));
    QVERIFY(user.MonthlyText().contains(QStringLiteral("confirmed \"download\"")));

    // Once the pen's monitor has reported it, the goods library's code query finds it.
    QTRY_VERIFY2_WITH_TIMEOUT(
        user.MonthlyText().contains(QStringLiteral("parse \"") + onPen + QStringLiteral("\" success")),
        qPrintable(Lines(user.MonthlyText())), kWaitMs);
    Hand(user, QStringLiteral("tavelo://code?zavCode=0000000042"));
    QTRY_VERIFY2_WITH_TIMEOUT(user.MonthlyText().contains(QStringLiteral("TPlayerManager::PlayZavFile \"") + onPen),
                              qPrintable(Lines(user.MonthlyText())), kWaitMs);
    // Tavelo has to exit before its settings are read, so that the file holds what it saved.
    QCOMPARE(tavelo.Terminate(), 0);
    // The file is read as INI text in spite of its .db name.
    QSettings map(user.DataRoot() + QStringLiteral("/DB/map.db"), QSettings::IniFormat);
    map.beginGroup(QStringLiteral("prefixdefaultplay"));
    const QStringList prefixes = map.childKeys();
    // This also guards the first() below, which needs a list that isn't empty.
    QCOMPARE(prefixes.size(), 1);
    QVERIFY2(map.value(prefixes.first()).toString().startsWith(onPen),
             qPrintable(map.value(prefixes.first()).toString()));
}

QTEST_GUILESS_MAIN(TestGoodsDownloadEndToEnd)
#include "TestGoodsDownloadEndToEnd.moc"
