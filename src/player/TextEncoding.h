#pragma once

#include <QByteArray>
#include <QString>
#include <QTextCodec>

// The text viewer's encodings, by the index of its encoding box:
// 0 the local 8-bit code page, 1 UTF-8, 2 UTF-16 LE, 3 UTF-16 BE, 4 UTF-8 with a byte-order mark,
// 5 UTF-16 LE and 6 UTF-16 BE each after a two-byte mark.
enum { kTextEncodingCount = 7 };

// How one index reads bytes: the codec, the bytes skipped at the start, the converter flags.
struct TTextEncodingRule {
    QTextCodec* codec = nullptr;
    int skip = 0;
    QTextCodec::ConversionFlags flags = QTextCodec::DefaultConversion;
};
// An index outside 0..6 reads as 0.
TTextEncodingRule EncodingRule(int index);

// The encoding of a text from its first bytes: 0, 1, 4, 5 or 6.
int DetectTextEncoding(const QByteArray& bytes);
// The whole text decoded; invalid bytes and unpaired surrogates become U+FFFD, an unfinished
// last character is dropped.
QString DecodeText(const QByteArray& bytes, int index);
// Whether the first 100 bytes hold a well-formed UTF-8 sequence and no broken one.
bool LooksLikeUtf8(const QByteArray& bytes);
// Turns every surrogate that has no partner into U+FFFD (Qt's UTF-16 codecs pass them on).
void ReplaceLoneSurrogates(QString* text);
