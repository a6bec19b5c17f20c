#pragma once

#include "player/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <memory>

// Decodes a text a page of bytes at a time with one decoder, so a character split between pages
// decodes whole. Each piece ends at a line break (never between CR and LF) and the rest is
// carried, so no piece lengthens a line already laid out; the joined pieces equal DecodeText of
// the whole.
class TTextPager
{
public:
    static const int kDefaultPageSize = 256 * 1024;

    TTextPager(const QByteArray& bytes, int index, int pageSize = kDefaultPageSize);

    bool AtEnd() const { return m_offset >= m_bytes.size() && m_pending.isEmpty(); }
    // Decodes one page and hands on what it completed (possibly nothing); the last call hands on
    // the rest.
    QString Next();
    // Everything not handed on yet.
    QString Rest();

private:
    int PageEnd() const;
    int CutPosition() const;
    // Decodes the bytes up to end onto what is pending.
    void Decode(int end);

    QByteArray m_bytes;
    TTextEncodingRule m_rule;
    std::unique_ptr<QTextCodec::ConverterState> m_state;
    int m_pageSize;
    int m_offset;
    QString m_pending;
    // Where the search for the last break starts: the carried part before it holds none.
    int m_searched = 0;
};
