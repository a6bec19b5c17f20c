// The English UI shows no Chinese: every translation file's English entries are free of CJK, and
// every CJK text in the sources is either translated through the English file or one of the few
// that stay as they are in every language.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {
// Shared pattern for CJK punctuation, ideographs, compatibility ideographs and full-width forms.
// It is a single character class, so one such character anywhere in a text is a match: a lone
// full-width "！" (U+FF01) counts as Chinese too.
const QRegularExpression& Cjk()
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{f900}-\\x{faff}"
                                                       "\\x{ff00}-\\x{ffef}]"));
    return cjk;
}

QString SourceDir()
{
    // An unset variable gives an empty string, so the paths built from it then start at the file
    // system's root.
    return qEnvironmentVariable("TAVELO_SOURCE_DIR");
}

struct Entry {
    QString context;
    QString source;
    QString translation;
    bool finished = false;
};

// Collects the messages of a Qt Linguist file in file order. A file that cannot be opened gives an
// empty list, and malformed XML ends the loop with what was read so far, so callers have to check
// the size themselves.
QList<Entry> ReadTs(const QString& path)
{
    QList<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            // The context's name stands before its messages, so it is kept until the next name and
            // copied into each message that follows.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starts from a blank entry, so that a message without a source does not inherit the
            // previous one's text.
            entry = Entry{context, QString(), QString(), false};
        } else if (xml.name() == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QStringRef type = xml.attributes().value(QLatin1String("type"));
            // Linguist marks unfinished or dropped messages with a type attribute; none means
            // finished. It has to be read before readElementText, which moves the reader on to the
            // closing tag.
            entry.finished = type.isEmpty();
            entry.translation = xml.readElementText();
            // The entry is added at its translation element, so the source must come before it.
            entries << entry;
        }
    }
    return entries;
}

// The CJK texts that are the same in every UI language, and why.
const QHash<QString, QString>& StayAsTheyAre()
{
    // Keys are compared with the whole literal: a longer text that merely contains one of these
    // names is not exempt.
    static const QHash<QString, QString> texts{
        {QStringLiteral("微软雅黑"), QStringLiteral("a font family's name")},
        {QStringLiteral("宋体"), QStringLiteral("a font family's name")},
        {QStringLiteral("新宋体"), QStringLiteral("a font family's name")},
        {QStringLiteral("黑体"), QStringLiteral("a font family's name")},
        {QStringLiteral("楷体"), QStringLiteral("a font family's name")},
        {QStringLiteral("仿宋"), QStringLiteral("a font family's name")},
        {QStringLiteral("简体中文"), QStringLiteral("the language's own name in the language list")},
        {QStringLiteral("未定义"), QStringLiteral("a value the feedback service expects")},
    };
    return texts;
}
} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void englishFileHasNoChinese();
    void chineseSourceTextsAreTranslated();
    void programFolderShipsEnglish();
};

void TestTranslations::englishFileHasNoChinese()
{
    const QList<Entry> entries = ReadTs(SourceDir() + QStringLiteral("/translations/Tavelo_Win_en.ts"));
    // An unreadable file gives no entries, and the loop below would then pass without checking
    // anything.
    QVERIFY(entries.size() > 100);
    for (const Entry& e : entries) {
        QVERIFY2(e.finished, qPrintable(e.context + QStringLiteral(": ") + e.source));
        QVERIFY2(!e.translation.contains(Cjk()), qPrintable(e.context + QStringLiteral(": ") + e.translation));
        QVERIFY2(!e.translation.isEmpty(), qPrintable(e.context + QStringLiteral(": ") + e.source));
    }
}

// Every string literal with CJK characters in the program's sources: a translated one (tr or Tr)
// needs an English entry; any other stays out of the UI (log lines) or is listed above.
void TestTranslations::chineseSourceTextsAreTranslated()
{
    // Holds source texts without their context, so a translation in one context serves the same
    // text everywhere. An unfinished entry, or one whose translation still has CJK, does not
    // count.
    QSet<QString> english;
    for (const Entry& e : ReadTs(SourceDir() + QStringLiteral("/translations/Tavelo_Win_en.ts"))) {
        if (e.finished && !e.translation.contains(Cjk()))
            english.insert(e.source);
    }
    // A backslash takes the next character with it, so an escaped quote does not end the literal.
    // The capture is the text as written in the source, with its escapes undecoded.
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    // Matched against the part of the line before the literal and anchored at its end: tr("...")
    // counts, while a literal that is a later argument does not. The call must open on the
    // literal's own line.
    static const QRegularExpression translated(QStringLiteral("\\b(tr|Tr|QT_TR_NOOP)\\(\\s*$"));
    static const QRegularExpression logged(QStringLiteral("\\b(qDebug|qInfo|qWarning|qCritical|qFatal)\\b"));
    QStringList faults;
    int seen = 0;
    QDirIterator files(SourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int n = 0; n < lines.size(); ++n) {
            const QString line = lines.at(n);
            // The scan goes line by line: a comment line, or a line that names a log function, is
            // skipped whole.
            if (line.trimmed().startsWith(QLatin1String("//")) || logged.match(line).hasMatch())
                continue;
            auto it = literal.globalMatch(line);
            while (it.hasNext()) {
                const auto m = it.next();
                const QString text = m.captured(1);
                if (!text.contains(Cjk()))
                    continue;
                ++seen;
                const bool isTranslated = translated.match(line.left(m.capturedStart())).hasMatch();
                // Drops the source folder and its slash from the path, and counts lines from one
                // as editors do: index 0 in src/a.cpp becomes "src/a.cpp:1".
                const QString where = path.mid(SourceDir().size() + 1) + QLatin1Char(':') + QString::number(n + 1);
                // Faults are gathered rather than failing at the first, so that one run lists them
                // all.
                if (isTranslated && !english.contains(text))
                    faults << where + QStringLiteral(" has no English entry: ") + text;
                else if (!isTranslated && !StayAsTheyAre().contains(text))
                    faults << where + QStringLiteral(" is shown untranslated: ") + text;
            }
        }
    }
    // With a wrong source folder nothing is scanned and the fault list stays empty; this keeps
    // that from passing.
    QVERIFY(seen > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestTranslations::programFolderShipsEnglish()
{
    QTranslator english;
    QVERIFY(english.load(QStringLiteral("Tavelo_Win_en.qm"),
                         qEnvironmentVariable("TAVELO_BIN_DIR") + QStringLiteral("/translations")));
    // The lookup needs both the context and the exact source text; without an entry it returns an
    // empty string and the comparison fails.
    const QString failure = english.translate("TPdfReaderWidget", "打开PDF失败！");
    QCOMPARE(failure, QStringLiteral("Failed to open the PDF!"));
    // The source is already English but still goes through the file: the shipped wording must not
    // have the source's "privilege".
    QVERIFY(!english
                 .translate("TSettingGeneralWidget",
                            "Auto run the program when device connected(administrator privilege needed)")
                 .contains(QLatin1String("privilege")));
}

// Only files and the translator are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestTranslations)
#include "TestTranslations.moc"
