/*
 * Runs Python scripts as child processes to make clips and to check cache records, and computes
 * media bytes in memory. The interpreter and the source root come from environment variables read
 * at each call. Both process helpers block until the script exits or a time limit passes, and
 * return an empty result on failure.
 */
#include "tests/libplayer/PlayerTestSupport.h"

#include <QJsonDocument>
#include <QProcess>

namespace playertest {

namespace {

QString Python()
{
    return QString::fromUtf8(qgetenv("TAVELO_PYTHON3"));
}

QString SourcePath(const char* relative)
{
    return QString::fromUtf8(qgetenv("TAVELO_SOURCE_DIR")) + QLatin1Char('/') + QLatin1String(relative);
}

} // namespace

QString MakeClip(const QString& path, const QStringList& options)
{
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    generator.start(Python(), QStringList{SourcePath("tests/fixtures/make_media.py"), path} + options);
    return generator.waitForFinished(120000) && generator.exitCode() == 0 ? path : QString();
}

QByteArray StandInMediaBytes(qint64 size, int seed)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    // 7 * i alone repeats every 256 bytes; the shifted terms make 512-byte and 512 KiB stretches
    // differ. With seed 0, byte 1 is 7 and byte 512 is (3584 + 13) & 0xff = 13.
    for (qint64 i = 0; i < size; ++i)
        bytes[int(i)] = char((7 * i + 13 * (i >> 9) + 29 * (i >> 19) + seed) & 0xff);
    return bytes;
}

QJsonObject DecodeRecord(const QString& cachePath, const QString& mediaPath)
{
    QProcess decoder;
    decoder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    decoder.start(Python(), {SourcePath("tests/libplayer/decode_rec.py"), cachePath + QStringLiteral("_rec"), mediaPath,
                             cachePath});
    if (!decoder.waitForFinished(60000) || decoder.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(decoder.readAllStandardOutput()).object();
}

} // namespace playertest
