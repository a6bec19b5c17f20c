#pragma once

#include <QByteArray>

class QTextCodec;

namespace platform {
// The user's local 8-bit code page for texts that carry no mark of their encoding, from the
// locale of the environment (LC_ALL, else LC_CTYPE, else LANG), so a locale that was never
// generated still counts. Never null; windows-1252 when the locale says nothing.
QTextCodec* LocalCodePage();
// The code page of one locale name ("zh_TW.Big5", "ru_RU", "C"); never null.
QTextCodec* CodePageForLocale(const QByteArray& locale);
}
