#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Helpers shared by libplayer's tests.
namespace playertest {

// Writes a clip with tests/fixtures/make_media.py (ffmpeg); its path, or empty on failure.
QString MakeClip(const QString& path, const QStringList& options);
// The bytes the HTTP stand-in's media service serves for a media of this size and seed.
QByteArray StandInMediaBytes(qint64 size, int seed);
// Runs decode_rec.py over a cache file's record; its JSON answer, or empty when it found a fault.
QJsonObject DecodeRecord(const QString& cachePath, const QString& mediaPath);

} // namespace playertest
