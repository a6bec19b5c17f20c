/*
 * Guesses the encoding of a text's bytes and turns them into a string. An index ties the steps
 * together: DetectTextEncoding picks it, EncodingRule turns it into codec, skip and flags, and
 * DecodeText applies them. Index 0 is the local code page, 1 and 4 are UTF-8, 2 and 5 UTF-16LE, 3
 * and 6 UTF-16BE, where 4 to 6 stand for a leading mark.
 */
#include "player/TextEncoding.h"

#include "platform/qt/LocalCodePage.h"

namespace {

const int kUtf8Window = 100;

// The range of a sequence's second byte (RFC 3629), so overlong forms and surrogates break it.
bool SecondByteFits(unsigned char lead, unsigned char byte)
{
    switch (lead) {
    case 0xE0:
        return byte >= 0xA0 && byte <= 0xBF;
    case 0xED:
        return byte >= 0x80 && byte <= 0x9F;
    case 0xF0:
        return byte >= 0x90 && byte <= 0xBF;
    // Keeps the sequence within Unicode: F4 8F BF BF is U+10FFFF, the last code point.
    case 0xF4:
        return byte >= 0x80 && byte <= 0x8F;
    default:
        return byte >= 0x80 && byte <= 0xBF;
    }
}

int SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0; // ASCII, a stray continuation, C0, C1 or F5..FF: passed over
}

} // namespace

TTextEncodingRule EncodingRule(int index)
{
    TTextEncodingRule rule;
    switch (index) {
    case 1:
    case 4:
        rule.codec = QTextCodec::codecForName("UTF-8");
        break;
    case 2:
    case 3:
    case 5:
    case 6:
        // Every byte is text: without the flag Qt would drop a byte-order mark.
        rule.codec = QTextCodec::codecForName(index == 2 || index == 5 ? "UTF-16LE" : "UTF-16BE");
        rule.skip = index >= 5 ? 2 : 0;
        rule.flags = QTextCodec::IgnoreHeader;
        break;
    default:
        rule.codec = platform::LocalCodePage();
        break;
    }
    return rule;
}

int DetectTextEncoding(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return 0;
    const auto first = static_cast<unsigned char>(bytes.at(0));
    const auto second = static_cast<unsigned char>(bytes.at(1));
    if (first == 0xEF && second == 0xBB)
        return 4;
    if (first == 0xFF && second == 0xFE)
        return 5;
    if (first == 0xFE && second == 0xFF)
        return 6;
    // Pure ASCII has no multi-byte sequence and gets 0, the local code page.
    return LooksLikeUtf8(bytes) ? 1 : 0;
}

bool LooksLikeUtf8(const QByteArray& bytes)
{
    const int end = qMin(bytes.size(), kUtf8Window);
    bool result = false;
    for (int i = 0; i < end; ++i) {
        const auto lead = static_cast<unsigned char>(bytes.at(i));
        const int length = SequenceLength(lead);
        if (length == 0)
            continue;
        result = true;
        // E4 BD A0 passes and counts as one sequence; C4 E3 fails at E3, and a single failure
        // rejects the whole text. A sequence cut off by the window or the end of the data is
        // judged only by the bytes present.
        for (int k = 1; k < length && i + k < end; ++k) {
            const auto byte = static_cast<unsigned char>(bytes.at(i + k));
            const bool fits = k == 1 ? SecondByteFits(lead, byte) : (byte >= 0x80 && byte <= 0xBF);
            if (!fits)
                return false;
        }
        i += length - 1;
    }
    return result;
}

void ReplaceLoneSurrogates(QString* text)
{
    QChar* data = text->data();
    const int size = text->size();
    for (int i = 0; i < size; ++i) {
        // D83D DE00 is a pair and stays, while D83D 0041 becomes FFFD 0041. The length never
        // changes.
        if (data[i].isHighSurrogate() && i + 1 < size && data[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (data[i].isSurrogate())
            data[i] = QChar::ReplacementCharacter;
    }
}

QString DecodeText(const QByteArray& bytes, int index)
{
    const TTextEncodingRule rule = EncodingRule(index);
    // A text of nothing but its two-byte mark, such as FF FE, is empty.
    if (bytes.size() <= rule.skip)
        return QString();
    QTextCodec::ConverterState state(rule.flags);
    QString text = rule.codec->toUnicode(bytes.constData() + rule.skip, bytes.size() - rule.skip, &state);
    ReplaceLoneSurrogates(&text);
    return text;
}
