#include "library/TZavDownloadManager.h"

TZavDownloadManager* TZavDownloadManager::Instance()
{
    static TZavDownloadManager instance;
    return &instance;
}

bool TZavDownloadManager::IsCodeDownloading(const QString& /*codeText*/) const
{
    return false;
}
