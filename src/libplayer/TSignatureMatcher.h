#pragma once

#include "libplayer/TMatchRegurBase.h"

#include <QByteArray>

namespace libplayer {

// One term of a rule: the bytes at offset equal the signature. An MP3 that fails its term still
// matches when it begins with an MPEG audio frame header.
class TSignatureMatcher : public TMatchRegurBase
{
public:
    TSignatureMatcher(qint32 offset, const QByteArray& signature);

    // The data branch reads the signature table's bytes and type; the caller holds its lock.
    bool Match(const QString& filePath) const override;

    qint32 GetOffset() const { return m_offset; }
    QByteArray GetSignature() const { return m_signature; }

private:
    bool MatchFile(const QString& filePath) const;
    bool MatchData() const;
    static bool IsMpegFrameHeader(const QByteArray& firstBytes);

    qint32 m_offset = 0;
    QByteArray m_signature;
};

} // namespace libplayer
