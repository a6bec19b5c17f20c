/*
 * Reads and replaces whole files made of a fixed header line and one key=value line, refusing
 * content of a different form. ReadForm does the parsing for all three public functions, and the
 * two that change a file call it first, so a file they do not understand is left as it was.
 * Replace then swaps in the complete new text and queues the flush.
 */
#include "platform/qt/SmallIni.h"

#include "platform/PlainFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <string>

namespace platform {
namespace {

constexpr std::size_t kMaxSmallIni = 4096;
const QString kGroup = QStringLiteral("[General]\n");

bool Plain(const QString& text, bool emptyAllowed)
{
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9_.-]*$"));
    return (emptyAllowed || !text.isEmpty()) && kPlain.match(text).hasMatch();
}

// The file's one key and value; false when it holds anything else. A link under the name is
// not of the form: the replacing rename would put a file in its place.
bool ReadForm(const QString& path, QString* key, QString* value)
{
    // Cleared first, so that a missing or empty file answers true with both strings empty.
    key->clear();
    value->clear();
    std::string content;
    const EBoundedRead read = ReadBoundedFile(QFile::encodeName(path).toStdString(), kMaxSmallIni, &content);
    if (read == EBoundedRead::Missing)
        return true;
    if (read != EBoundedRead::Read)
        return false;
    if (content.empty())
        return true;
    const QString text = QString::fromLatin1(content.data(), static_cast<int>(content.size()));
    if (!text.startsWith(kGroup) || !text.endsWith(QLatin1Char('\n')))
        return false;
    // Cuts off the header and the final newline: "[General]\nlang=en\n" has 18 characters, 10 of
    // them header, which leaves the 7 of "lang=en".
    const QString line = text.mid(kGroup.size(), text.size() - kGroup.size() - 1);
    const int equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return false;
    *key = line.left(equals);
    *value = line.mid(equals + 1);
    // A second key=value line would end up inside value along with its '=', which Plain refuses.
    return Plain(*key, false) && Plain(*value, true);
}

bool Replace(const QString& path, const QString& text)
{
    const std::string name = QFile::encodeName(path).toStdString();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !ReplaceFileUnflushed(name, text.toStdString()))
        return false;
    // Queued only after the replacement succeeded; true does not mean that the text has reached
    // the disk.
    FlushFileLater(name);
    return true;
}

} // namespace

bool ReadSmallIni(const QString& path, const QString& key, QString* value)
{
    QString stored;
    // After false, value may be untouched, cleared or hold refused text, so it counts only after
    // true.
    if (!Plain(key, false) || !ReadForm(path, &stored, value))
        return false;
    if (stored != key)
        value->clear();
    return true;
}

bool WriteSmallIni(const QString& path, const QString& key, const QString& value)
{
    QString storedKey, storedValue;
    // A file holding another key is refused, because the replacement would drop that key's value.
    if (!Plain(key, false) || !Plain(value, true) || !ReadForm(path, &storedKey, &storedValue)
        || (!storedKey.isEmpty() && storedKey != key))
        return false;
    return Replace(path, kGroup + key + QLatin1Char('=') + value + QLatin1Char('\n'));
}

bool RemoveFromSmallIni(const QString& path, const QString& key)
{
    QString storedKey, storedValue;
    if (!Plain(key, false) || !ReadForm(path, &storedKey, &storedValue) || (!storedKey.isEmpty() && storedKey != key))
        return false;
    // No value: nothing to remove (a missing file stays missing, as with QSettings).
    return storedKey.isEmpty() || Replace(path, QString());
}

} // namespace platform
