// The pen road from end to end in the real Tavelo: the pen stand-in pushes a printed code, devicehub
// and the device link carry it, the goods library finds its goods on the pen's drive, libmediavault
// serves the clip and libplayer plays it to its end on the player page; a code that no local goods
// hold goes to the suffix search.
#include "tests/content/TContentFixtures.h"
#include "tests/device/TDeviceLinkRig.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/libplayer/PlayerTestSupport.h"
#include "tests/player/TPenRoadGoods.h"
#include "tests/support/TReadyPenUser.h"
#include "tests/support/TTavelo.h"
#include "tests/support/TUserFolders.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kSystemId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kCollectPath = QStringLiteral("/own/data-collection/v1/handle");
const QString kSearchPath = QStringLiteral("/own/pgsm/v1/suffix/search");
const quint64 kPrefix = 1234567890;
const quint64 kPrefixWithoutGoods = 1234567891;
const quint32 kSuffix = 101;
// A play takes the clip's second, the media server's start and the player's.
const int kPlayMs = 30000;

QJsonObject Body(const QJsonValue& record)
{
    return QJsonDocument::fromJson(record.toObject().value(QStringLiteral("body")).toString().toUtf8()).object();
}

} // namespace

class TestPenRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void codePlaysToItsEnd();
    void codeWithoutGoodsIsSearched();
    void closingWhileALookupIsOut();
    void cleanupTestCase();

private:
    void Push(quint64 prefix, quint32 suffix);
    // The log written since the last Push.
    QString NewLog() const { return m_user.MonthlyText().mid(m_logAt); }
    // "result prefix suffix" of every play record the stand-in got.
    QStringList PlayRecords() const;
    // "prefix suffix version" of every code the receiver looked up after its play failed (the
    // version strip's lookups of a played code carry no suffix).
    QStringList Lookups() const;

    TFakeServices m_fake;
    TDeviceLinkRig m_rig;
    QTemporaryDir m_dir;
    TUserFolders m_user{QStringLiteral("road")};
    std::unique_ptr<TTavelo> m_tavelo;
    int m_logAt = 0;
};

void TestPenRoad::initTestCase()
{
    QVERIFY(m_fake.Start({false, kSystemId, QString()}));
    QString error;
    QVERIFY2(m_rig.Start(&error), qPrintable(error));
    // The pen reports its goods folder as "E:\ZAVBooks".
    const QString books = m_rig.DriveFolder() + QStringLiteral("/ZAVBooks");
    QVERIFY(QDir().mkpath(books));
    const QString clip = playertest::MakeClip(m_dir.filePath(QStringLiteral("clip.wav")),
                                              {QStringLiteral("--seconds"), QStringLiteral("1")});
    QVERIFY2(!clip.isEmpty(), "make_media.py failed");
    QVERIFY(TContentFixtures::MakeZav(m_dir.filePath(QStringLiteral("16_road.zav")),
                                      TPenRoadGoods::Description(clip, kPrefix, kSuffix, 1)));
    // Moved in whole, as a copy onto the pen ends.
    QVERIFY(QFile::rename(m_dir.filePath(QStringLiteral("16_road.zav")), books + QStringLiteral("/16_road.zav")));

    QVERIFY(TReadyPenUser::Prepare(m_fake, m_user, kSystemId, TDeviceLinkRig::DeviceId()));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("TAVELO_TEST_AUDIO_OUTPUT"), QStringLiteral("null"));
    m_tavelo = std::make_unique<TTavelo>(m_user, QStringList(), extra);
    QVERIFY(m_tavelo->Started());
    QVERIFY(m_tavelo->WaitUntilUp());
    QTRY_VERIFY_WITH_TIMEOUT(m_user.MonthlyText().contains(QStringLiteral("TDeviceManager::OnInitDone")),
                             TTavelo::kStartMs);
    // Fails, too, when another program holds the device link's fixed ports.
    QVERIFY2(m_user.MonthlyText().contains(QStringLiteral("TDeviceManager::OnInitDone 0 ")),
             "the device link did not start");
    QVERIFY2(TReadyPenUser::WaitReady(m_user), "the pen did not become ready");
    QTRY_VERIFY_WITH_TIMEOUT(m_user.MonthlyText().contains(QStringLiteral("16_road.zav\" success")), 30000);
}

void TestPenRoad::cleanupTestCase()
{
    if (m_tavelo && m_tavelo->Running())
        QCOMPARE(m_tavelo->Terminate(), 0);
}

void TestPenRoad::Push(quint64 prefix, quint32 suffix)
{
    m_logAt = m_user.MonthlyText().size();
    m_rig.Pen("status 010000 " + TDeviceLinkRig::CodeBytes(prefix, suffix).toHex());
}

QStringList TestPenRoad::PlayRecords() const
{
    QStringList plays;
    for (const QJsonValue& record : m_fake.Requests(kCollectPath)) {
        const QJsonObject body = Body(record);
        if (body.value(QStringLiteral("type")).toString() != QLatin1String("qv_tavelo_play_on_line"))
            continue;
        const QJsonObject data = body.value(QStringLiteral("data")).toObject();
        plays << QStringList{data.value(QStringLiteral("result")).toString(),
                             data.value(QStringLiteral("prefix_code")).toString(),
                             data.value(QStringLiteral("suffix_code")).toString()}
                     .join(QLatin1Char(' '));
    }
    return plays;
}

QStringList TestPenRoad::Lookups() const
{
    QStringList codes;
    for (const QJsonValue& record : m_fake.Requests(kSearchPath)) {
        const QByteArray text = record.toObject().value(QStringLiteral("body")).toString().toUtf8();
        for (const QJsonValue& entry : QJsonDocument::fromJson(text).array()) {
            const QJsonObject code = entry.toObject();
            if (!code.value(QStringLiteral("suffix")).toString().isEmpty())
                codes << QStringList{code.value(QStringLiteral("prefix")).toString(),
                                     code.value(QStringLiteral("suffix")).toString(),
                                     code.value(QStringLiteral("version")).toString()}
                             .join(QLatin1Char(' '));
        }
    }
    return codes;
}

void TestPenRoad::codePlaysToItsEnd()
{
    Push(kPrefix, kSuffix);
    QTRY_VERIFY_WITH_TIMEOUT(NewLog().contains(QStringLiteral("TZavCodeWidget::OnZavCodeCaptured")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(NewLog().contains(QStringLiteral("TMainWindow::OnUrlChanged \"tavelo://player\"")),
                             kPlayMs);
    // The page gave the local media server's item to its audio plug-in, which heard its end.
    QTRY_VERIFY_WITH_TIMEOUT(NewLog().contains(QStringLiteral("ENT_Play_State_Change: QVariant(int, 2)")), kPlayMs);
    QVERIFY(QRegularExpression(QStringLiteral("OnAutoExchangePlayObject \"http://localhost:\\d+/\\w+\\.mp3\""))
                .match(NewLog())
                .hasMatch());
    QVERIFY(NewLog().contains(QStringLiteral("finish[1]")));
    QTRY_COMPARE_WITH_TIMEOUT(PlayRecords(), QStringList{QStringLiteral("success 1234567890 00101")}, kPlayMs);
    const QString log = NewLog();
    QVERIFY2(!log.contains(QStringLiteral("the player page did not answer")), qPrintable(log));
    QVERIFY(Lookups().isEmpty());
}

void TestPenRoad::codeWithoutGoodsIsSearched()
{
    Push(kPrefixWithoutGoods, kSuffix);
    QTRY_COMPARE_WITH_TIMEOUT(Lookups(), QStringList{QStringLiteral("1234567891 00101 0")}, kPlayMs);
    QVERIFY(!NewLog().contains(QStringLiteral("TPlayerWidget::OnAutoExchangePlayObject")));
}

// The window closes, and the process ends, when the lookup of a code without goods answers while
// the close waits for the last usage records.
void TestPenRoad::closingWhileALookupIsOut()
{
    QVERIFY(m_fake.AddRule(QStringLiteral(R"({"path": "%1", "delayMs": 5000})").arg(kCollectPath).toUtf8()));
    QVERIFY(m_fake.AddRule(QStringLiteral(R"({"path": "%1", "delayMs": 400})").arg(kSearchPath).toUtf8()));
    Push(kPrefixWithoutGoods, kSuffix + 1);
    QTRY_COMPARE_WITH_TIMEOUT(Lookups().size(), 2, kPlayMs);
    QCOMPARE(m_tavelo->Terminate(), 0);
}

QTEST_GUILESS_MAIN(TestPenRoad)
#include "TestPenRoad.moc"
