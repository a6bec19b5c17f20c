// A book on the pen plays, the pen is pulled and plugged back, and another code of the same book
// plays: the goods library over the real device manager (a stand-in devicehub with one pen on
// drive E, a temporary folder), the player manager taking its candidates from that library and the
// real libmediavault.
#include "content/MediaServerLibrary.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/library/TFakePenLink.h"
#include "tests/player/TPlayerBooks.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TLogSpy.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const std::string kPen = "ZAV3705000001";
constexpr int kWaitMs = 8000;

// The descriptors of this process open on the file.
int OpenHere(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (fd.symLinkTarget() == target)
            ++count;
    }
    return count;
}

// The log line of each of the player's opens of a container.
const QString kOpenLine = QStringLiteral("TZavReader::Load ");

int Candidates(const TZavCode& code)
{
    QList<TLocalGoodsInfo> found;
    return TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(found, code);
}

} // namespace

class TestPlayerReplug : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sameBookPlaysAfterAReplug();

private:
    void SetStatus(EDeviceStatus status) { TDeviceManager::Instance()->SetDeviceStatus(status); }

    QTemporaryDir m_root;
    QString m_book;
    TFakeServices m_fake;
    TFakePenLink m_link;
    std::unique_ptr<MediaServerLibrary> m_library;
};

void TestPlayerReplug::initTestCase()
{
    QVERIFY(m_root.isValid());
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(m_root.filePath(QStringLiteral("penE"))));
    const QString books = m_root.filePath(QStringLiteral("penE/Books"));
    QVERIFY(QDir().mkpath(books));
    m_book = books + QStringLiteral("/12_book.zav");
    QVERIFY(TPlayerBooks::Make(m_book, TPlayerBooks::TBook()));
    m_library = std::make_unique<MediaServerLibrary>(qEnvironmentVariable("TAVELO_BIN_DIR")
                                                     + QStringLiteral("/libmediavault.so"));
    QVERIFY(m_library->Loaded());
    QVERIFY(m_fake.Start({}));
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
    QVERIFY(m_link.Connect(kPen));
    QCOMPARE(TDeviceManager::Instance()->GetDeviceInfo()->storagePath, QStringLiteral("E:\\Books"));
    TLibraryManagerNew::Instance();
}

void TestPlayerReplug::cleanupTestCase()
{
    TLibraryManagerNew::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    m_link.Stop();
}

void TestPlayerReplug::sameBookPlaysAfterAReplug()
{
    TPlayerManager::TSettings settings;
    settings.candidates = [](const TZavCode& code) {
        QList<TLocalGoodsInfo> found;
        TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(found, code);
        return found;
    };
    settings.library = m_library.get();
    settings.useDefaultLibrary = false;
    settings.pauseMs = 0;
    TPlayerManager manager(std::move(settings));
    connect(&manager, &TPlayerManager::PlayStatusChanged, this, [&manager](EPlayStatus status) {
        if (status == PlayListSent)
            emit manager.SigWidgetChanged();
    });
    QSignalSpy lists(&manager, &TPlayerManager::SigPlayListUrl);
    TLogSpy logged;
    logged.Clear();
    logged.Install();
    const TZavCode first(0, TPlayerBooks::kPrefix, 101);
    const TZavCode second(0, TPlayerBooks::kPrefix, 102);

    SetStatus(DeviceReady);
    QTRY_COMPARE_WITH_TIMEOUT(Candidates(first), 1, kWaitMs);
    logged.Clear();
    QMetaObject::invokeMethod(&manager, "SigPlayZavCode", Q_ARG(TZavCode, first));
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, kWaitMs);
    QCOMPARE(TPlayerBooks::Fetch(lists.last().first().value<QList<TPlayerInfo>>().first().url),
             TPlayerBooks::Clip(TPlayerBooks::TBook(), 101));
    QTRY_VERIFY_WITH_TIMEOUT(!manager.IsPlaying(), kWaitMs);
    const int opens = logged.Count(kOpenLine);
    QVERIFY(opens > 0);
    // Held open here (libmediavault serves the last code's media until another code comes).
    QVERIFY(OpenHere(m_book) > 0);

    // Pulled: the list empties and the player lets go of the book. The file stays open here.
    SetStatus(DeviceDisconnected);
    QCOMPARE(Candidates(first), 0);
    // Plugged back: the book is listed again and its other code plays.
    SetStatus(DeviceConnected);
    SetStatus(DeviceReady);
    QTRY_COMPARE_WITH_TIMEOUT(Candidates(second), 1, kWaitMs);
    logged.Clear();
    QMetaObject::invokeMethod(&manager, "SigPlayZavCode", Q_ARG(TZavCode, second));
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 2, kWaitMs);
    QCOMPARE(TPlayerBooks::Fetch(lists.last().first().value<QList<TPlayerInfo>>().first().url),
             TPlayerBooks::Clip(TPlayerBooks::TBook(), 102));
    QTRY_VERIFY_WITH_TIMEOUT(!manager.IsPlaying(), kWaitMs);
    // Opened afresh: the player had closed it when the pen went.
    QCOMPARE(logged.Count(kOpenLine), opens);
    manager.CloseAll();
}

QTEST_GUILESS_MAIN(TestPlayerReplug)
#include "TestPlayerReplug.moc"
