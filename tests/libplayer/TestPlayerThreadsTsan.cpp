// Two threads on one cache record, and two threads checking file types; built with
// ThreadSanitizer, where they meet through std::mutex only. GoogleTest, since Qt Test's watchdog
// thread meets the main thread through Qt, which is not built for ThreadSanitizer.
#include "libplayer/TFileManager.h"
#include "libplayer/TFilePartRecord.h"
#include "libplayer/TSignatureTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using libplayer::TFileManager;
using libplayer::TFilePartRecord;
using libplayer::TSignatureTable;

namespace {

constexpr qint64 kBlock = TFilePartRecord::kBlockSize;
constexpr int kBlocks = 24;

QByteArray BlockBytes(int block)
{
    return QByteArray(int(kBlock), char('A' + block % 26));
}

} // namespace

TEST(PlayerThreads, RecordReadAndWrittenFromTwoThreads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString url = QStringLiteral("http://localhost/clip.mp4");
    TFileManager manager;
    ASSERT_TRUE(manager.StartRecord(url, dir.filePath(QStringLiteral("cache")), kBlocks * kBlock));

    // The writer stores blocks from the back while the reader asks for missing runs and reads
    // whatever is present, as the download thread and the engine's reading thread do.
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread writer([&]() {
        for (int block = kBlocks - 1; block >= 0; --block) {
            if (manager.WriteFile(url, block * kBlock, BlockBytes(block), kBlock) != kBlock)
                ++wrong;
        }
        done = true;
    });
    std::thread reader([&]() {
        while (!done) {
            for (int block = 0; block < kBlocks; ++block) {
                QMap<qint64, qint64> missing;
                manager.GetFixDownloadBytes(url, block * kBlock, block * kBlock + 9, missing);
                QByteArray out;
                const qint64 got = manager.ReadFile(url, block * kBlock + 3, out, 10);
                if (got != -1 && (got != 10 || out != BlockBytes(block).left(10)))
                    ++wrong;
            }
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    QMap<qint64, qint64> missing;
    EXPECT_TRUE(manager.GetFixDownloadBytes(url, 0, kBlocks * kBlock - 1, missing));
    EXPECT_TRUE(missing.isEmpty());
    manager.Close();
}

TEST(PlayerThreads, TwoThreadsCheckingTypes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath(QStringLiteral("clip.wav"));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF\x24\0\0\0WAVEfmt ", 16);
    file.close();

    // Each thread hands over its own bytes and checks them while the other does the same: a
    // data check may see the other's bytes, but always a whole buffer.
    const QByteArray ogg("OggS\0\0", 6);
    const QByteArray mp3("ID3\x04\0\0", 6);
    std::atomic<int> wrong{0};
    auto check = [&](const QByteArray& own, const QString& type) {
        TSignatureTable& table = TSignatureTable::Instance();
        for (int i = 0; i < 2000; ++i) {
            table.SetData(own);
            table.VerifyFileType(QString(), type);
            const QByteArray seen = table.GetData();
            if (seen != ogg && seen != mp3)
                ++wrong;
            if (!table.VerifyFileType(wav, QString()) || table.VerifyFileType(wav, QStringLiteral("AVI")))
                ++wrong;
        }
    };
    std::thread first(check, ogg, QStringLiteral("OGG"));
    std::thread second(check, mp3, QStringLiteral("MP3"));
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}
