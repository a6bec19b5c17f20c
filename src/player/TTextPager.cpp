#include "player/TTextPager.h"

namespace {
const int kUtf8Mib = 106;
} // namespace

TTextPager::TTextPager(const QByteArray& bytes, int index, int pageSize)
    : m_bytes(bytes), m_rule(EncodingRule(index)), m_state(new QTextCodec::ConverterState(m_rule.flags)),
      m_pageSize(qMax(1, pageSize)), m_offset(m_rule.skip)
{
}

// Qt's UTF-8 decoder counts the bytes of a broken sequence differently when the sequence is split
// between calls, so a UTF-8 page never ends inside a sequence its last lead byte starts.
int TTextPager::PageEnd() const
{
    int end = qMin(m_bytes.size(), m_offset + m_pageSize);
    if (m_rule.codec->mibEnum() != kUtf8Mib)
        return end;
    for (;;) {
        int lead = end - 1;
        while (lead >= m_offset && lead > end - 4 && (static_cast<unsigned char>(m_bytes.at(lead)) & 0xC0) == 0x80)
            --lead;
        if (lead < m_offset)
            return end;
        const auto byte = static_cast<unsigned char>(m_bytes.at(lead));
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (lead + length <= end || end >= m_bytes.size())
            return end;
        end = qMin(m_bytes.size(), lead + length);
    }
}

void TTextPager::Decode(int end)
{
    m_pending += m_rule.codec->toUnicode(m_bytes.constData() + m_offset, end - m_offset, m_state.get());
    m_offset = end;
    // Qt drops a byte-order mark met before the first valid character of each call, also after
    // broken bytes of an earlier call; one decode of the whole drops only one at the very start.
    m_state->flags |= QTextCodec::IgnoreHeader;
}

int TTextPager::CutPosition() const
{
    for (int i = m_pending.size() - 1; i >= m_searched; --i) {
        const QChar c = m_pending.at(i);
        if (c == QLatin1Char('\n'))
            return i + 1;
        // A CR at the very end may be the first half of CR LF.
        if (c == QLatin1Char('\r') && i + 1 < m_pending.size())
            return i + 1;
    }
    return 0;
}

QString TTextPager::Next()
{
    if (m_offset < m_bytes.size()) {
        const int end = PageEnd();
        Decode(end);
    }
    if (m_offset >= m_bytes.size())
        return Rest();
    const int cut = CutPosition();
    if (cut == 0) {
        // Keep a trailing CR to be looked at again.
        m_searched = qMax(0, m_pending.size() - 1);
        return QString();
    }
    QString piece = m_pending.left(cut);
    m_pending.remove(0, cut);
    m_searched = 0;
    ReplaceLoneSurrogates(&piece);
    return piece;
}

QString TTextPager::Rest()
{
    if (m_offset < m_bytes.size())
        Decode(m_bytes.size());
    QString rest;
    rest.swap(m_pending);
    m_searched = 0;
    ReplaceLoneSurrogates(&rest);
    return rest;
}
