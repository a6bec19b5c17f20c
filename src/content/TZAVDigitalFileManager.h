#pragma once

#include "content/EMediaCategory.h"
#include "content/THotAreaPageNode.h"

#include <QObject>
#include <QString>

class TZAVDigitalFileReader;

// The main program's one entry to container files: picks and loads the reader by suffix,
// releases readers, sorts formats into categories and finds the hot-area page of a code. It
// keeps no state; readers are used by one thread at a time.
class TZAVDigitalFileManager : public QObject
{
    Q_OBJECT
public:
    // A failure's kind and text.
    struct Error {
        int kind = 0;
        QString text;
    };

    static TZAVDigitalFileManager* Instance();

    // A loaded reader for a ".zav" or ".zozu" file (owned by the caller, given back through
    // ReleaseReader), or null.
    TZAVDigitalFileReader* CreateReader(const QString& path);
    void ReleaseReader(TZAVDigitalFileReader* reader);
    // The EMediaCategory value of a format name (a suffix or a stream's format), as an int.
    static int MediaCategory(const QString& format);
    // 0 and the whole page of the first hot area whose code is the number of the code
    // text's last 5 (or else last 3) characters; -1 when none matches.
    int FindHotAreaPage(TZAVDigitalFileReader* reader, const QString& code, THotAreaPageNode* out) const;
    // Sets the record's kind and text; an empty text takes the kind's own text.
    static void ErrorText(Error* record, int kind, const QString& text);

private:
    TZAVDigitalFileManager() = default;
};
