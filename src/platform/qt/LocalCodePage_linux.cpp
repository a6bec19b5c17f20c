/*
 * Chooses a text codec from a locale name. LocalCodePage takes the name from the environment, and
 * CodePageForLocale splits it and tries the codeset first, then the language, then windows-1252.
 * The codecs belong to Qt, so callers must not delete them.
 */
#include "platform/qt/LocalCodePage.h"

#include <QTextCodec>

#include <cstdlib>

namespace platform {
namespace {

struct TLanguagePage {
    const char* language;
    const char* codec;
};

// The Windows ANSI page of each language; languages not listed read as windows-1252.
const TLanguagePage kLanguagePages[] = {
    {"cs", "windows-1250"}, {"pl", "windows-1250"}, {"sk", "windows-1250"}, {"hu", "windows-1250"},
    {"sl", "windows-1250"}, {"hr", "windows-1250"}, {"ro", "windows-1250"}, {"sq", "windows-1250"},
    {"bs", "windows-1250"}, {"ru", "windows-1251"}, {"uk", "windows-1251"}, {"be", "windows-1251"},
    {"bg", "windows-1251"}, {"mk", "windows-1251"}, {"sr", "windows-1251"}, {"kk", "windows-1251"},
    {"ky", "windows-1251"}, {"tt", "windows-1251"}, {"mn", "windows-1251"}, {"el", "windows-1253"},
    {"tr", "windows-1254"}, {"az", "windows-1254"}, {"uz", "windows-1254"}, {"he", "windows-1255"},
    {"iw", "windows-1255"}, {"yi", "windows-1255"}, {"ar", "windows-1256"}, {"fa", "windows-1256"},
    {"ur", "windows-1256"}, {"et", "windows-1257"}, {"lv", "windows-1257"}, {"lt", "windows-1257"},
    {"vi", "windows-1258"}, {"th", "TIS-620"},
};

QTextCodec* Fallback()
{
    if (QTextCodec* codec = QTextCodec::codecForName("windows-1252"))
        return codec;
    // Qt has this codec built in, so the result is not null even where the Windows page is
    // lacking.
    return QTextCodec::codecForName("ISO-8859-1");
}

QTextCodec* Named(const char* name)
{
    QTextCodec* codec = QTextCodec::codecForName(name);
    return codec ? codec : Fallback();
}

// A codeset the locale names itself; null when it names none, names UTF-8 or one Qt lacks.
// GBK and Big5 turn stray bytes into private-use characters, their supersets give U+FFFD.
QTextCodec* CodesetPage(QByteArray codeset)
{
    codeset = codeset.toUpper();
    // UTF-8 says nothing about older 8-bit texts, so the language decides: "ru_RU.UTF-8" leads to
    // windows-1251.
    if (codeset.isEmpty() || codeset == "UTF-8" || codeset == "UTF8")
        return nullptr;
    if (codeset == "GB2312" || codeset == "GBK" || codeset == "CP936" || codeset == "EUC-CN")
        return Named("GB18030");
    if (codeset == "BIG5" || codeset == "CP950")
        return Named("Big5-HKSCS");
    return QTextCodec::codecForName(codeset);
}

QTextCodec* LanguagePage(const QByteArray& language, const QByteArray& territory, const QByteArray& whole)
{
    if (language == "zh") {
        // The whole name is searched as well, because "zh-Hant" has no territory: its last part,
        // "HANT", matches none of the three.
        const bool traditional = territory == "TW" || territory == "HK" || territory == "MO"
                                 || whole.toLower().contains("hant");
        return Named(traditional ? "Big5-HKSCS" : "GB18030");
    }
    if (language == "ja")
        return Named("Shift_JIS");
    if (language == "ko")
        return Named("windows-949");
    for (const TLanguagePage& page : kLanguagePages) {
        if (language == page.language)
            return Named(page.codec);
    }
    return Fallback();
}

} // namespace

QTextCodec* CodePageForLocale(const QByteArray& locale)
{
    // language[_territory][.codeset][@modifier]; "-" also separates the script ("zh-Hant-TW").
    QByteArray name = locale.trimmed();
    // The modifier comes last in the name, so it is cut before the codeset: "sr_RS.UTF-8@latin"
    // gives "latin", then "UTF-8", and leaves "sr_RS".
    const int at = name.indexOf('@');
    const QByteArray modifier = at >= 0 ? name.mid(at + 1) : QByteArray();
    if (at >= 0)
        name.truncate(at);
    const int dot = name.indexOf('.');
    const QByteArray codeset = dot >= 0 ? name.mid(dot + 1) : QByteArray();
    if (dot >= 0)
        name.truncate(dot);
    // Tested after the cuts and before the codeset is used, so "C.UTF-8" ends here too.
    if (name.isEmpty() || name == "C" || name == "POSIX")
        return Fallback();
    if (QTextCodec* codec = CodesetPage(codeset))
        return codec;
    name.replace('-', '_');
    const QList<QByteArray> parts = name.split('_');
    const QByteArray language = parts.value(0).toLower();
    // The last part is taken so that a script in the middle is passed over: "zh_Hant_TW" gives
    // "TW". A lone language has no territory.
    const QByteArray territory = parts.size() > 1 ? parts.last().toUpper() : QByteArray();
    return LanguagePage(language, territory, name + '@' + modifier);
}

QTextCodec* LocalCodePage()
{
    // This is the precedence POSIX gives these variables; one that is set but empty counts as
    // unset, and the next is tried.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return CodePageForLocale(QByteArray(value));
    }
    return Fallback();
}

} // namespace platform
