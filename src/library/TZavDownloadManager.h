#pragma once

#include <QString>

// The process-wide manager of goods downloads onto the pen. Until goods downloads exist it runs
// none, so no code's goods are being downloaded.
class TZavDownloadManager
{
public:
    static TZavDownloadManager* Instance();

    // Whether a running goods download is for goods whose code field equals codeText (the
    // code's prefix text).
    bool IsCodeDownloading(const QString& codeText) const;

private:
    TZavDownloadManager() = default;
};
