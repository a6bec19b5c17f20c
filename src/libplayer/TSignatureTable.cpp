/*
 * Checks content against a claimed type. The built-in rule texts are parsed when Instance is first
 * called, into trees kept by upper-case type name; VerifyFileType looks one up and runs it. One
 * mutex guards the rules, the bytes and the current type, and a check holds it until the match is
 * done, file reads included, so checks from several threads run one after another. During a check
 * without a path, the rules read the bytes and the type back from the table.
 */
#include "libplayer/TSignatureTable.h"

#include "libplayer/TMatchRegurBase.h"
#include "libplayer/TSignatureRuleParser.h"

#include <QFileInfo>

namespace libplayer {

namespace {

const char* const kZipSignatures = "[0, H'504b0304'] || [0, H'504b0506'] || [0, H'504b0708']";
const char* const kOfficeSignature = "[0, H'd0cf11e0a1b11ae1']";
const char* const kTiffSignatures = "[0, H'4d4d00'] || [0, H'49492a00'] || [0, H'492049']";
const char* const kAsfSignature = "[0, H'3026b2758e66cf11']";

// Names are in upper case because VerifyFileType looks them up that way. Some types share one
// signature, as PPTX, DOCX and XLSX do, so a match does not tell these apart.
const struct {
    const char* type;
    const char* rule;
} kBuiltInRules[] = {
    {"MP3", "[0, 'ID3'] || [0, H'fffab16c']"},
    {"OGG", "[0, 'OggS']"},
    {"AVI", "[0, 'RIFF'] && [8, 'AVI']"},
    {"WAV", "[0, 'RIFF'] && [8, 'WAVE']"},
    {"FLAC", "[0, 'fLaC']"},
    {"APE", "[0, 'MAC ']"},
    {"WEBM", "[24, 'webm']"},
    {"MP4", "[4, 'ftyp']"},
    {"FLV", "[0, H'464c56']"},
    {"SWF", "[0, 'FWS'] || [0, 'SWF'] || [0, 'CWS']"},
    {"PDF", "[0, H'25504446']"},
    {"JPG", "[0, H'ffd8ff']"},
    {"JPEG", "[0, H'ffd8ff']"},
    {"TGA", "[0, H'0000020000'] || [0, H'0000100000']"},
    {"PNG", "[0, H'89504e470d0a1a0a']"},
    {"GIF", "[0, H'474946383961'] || [0, H'474946383761']"},
    {"BMP", "[0, H'424d']"},
    {"PCX", "[0, H'0a']"},
    {"TIFF", kTiffSignatures},
    {"TIF", kTiffSignatures},
    {"ICO", "[0, H'0000010001002020']"},
    {"CUR", "[0, H'0000020001002020']"},
    {"PPTX", "[0, H'504b0304']"},
    {"PPT", kOfficeSignature},
    {"DOC", "[0, H'd0cf11e0a1b11ae1'] || [0, H'0d444f43'] || [0, H'cf11e0a1b11ae100'] || [0, H'dba52d00']"},
    {"DOCX", "[0, H'504b0304']"},
    {"XLS", kOfficeSignature},
    {"XLSX", "[0, H'504b0304']"},
    {"WMV", kAsfSignature},
    {"WMA", kAsfSignature},
    {"ZOZU", kZipSignatures},
    {"EPUB", kZipSignatures},
    {"ZAV", "[0, 'ZAV'] || [1, 'ZAV']"},
    {"EPS", "[0, H'c5d0d3c6'] || [0, H'252150532d41646f']"},
};

} // namespace

TSignatureTable& TSignatureTable::Instance()
{
    static TSignatureTable table;
    return table;
}

TSignatureTable::TSignatureTable()
{
    LoadBuiltInRules();
}

TSignatureTable::~TSignatureTable()
{
    qDeleteAll(m_rules);
}

void TSignatureTable::LoadBuiltInRules()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& builtIn : kBuiltInRules) {
        const QString type = QString::fromLatin1(builtIn.type);
        TMatchRegurBase* rule = TSignatureRuleParser().Parse(QString::fromLatin1(builtIn.rule));
        // The hash holds plain pointers, so insert alone would lose the earlier tree; on the first
        // load of a type this deletes null.
        delete m_rules.value(type, nullptr);
        m_rules.insert(type, rule);
    }
}

void TSignatureTable::SetData(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_data = bytes;
}

QByteArray TSignatureTable::GetData() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_data;
}

QString TSignatureTable::GetCurrentType() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_currentType;
}

bool TSignatureTable::VerifyFileType(const QString& filePath, const QString& type)
{
    std::lock_guard<std::mutex> lock(m_lock);
    QString checked = type;
    if (!filePath.isEmpty()) {
        const QFileInfo info(filePath);
        // QFileInfo gives a size of 0 for a missing file. Returning here leaves the type of the
        // previous check in place.
        if (info.isSymLink() || info.size() <= 0)
            return false;
        if (checked.isEmpty())
            checked = info.suffix();
    }
    m_currentType = checked;
    const TMatchRegurBase* rule = m_rules.value(checked.toUpper(), nullptr);
    return !rule || rule->Match(filePath);
}

} // namespace libplayer
