#include "library/TGoodsLibraryLinks.h"

#include "library/TCloudGoodsManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLocalGoodsManager.h"
#include "library/TZavDownloadManager.h"
#include "library/TZavGoodsInfoManager.h"

void TGoodsLibraryLinks::Connect()
{
    TLibraryManagerNew* library = TLibraryManagerNew::Instance();
    TLocalGoodsManager::Instance()->SetGoodsInfoSource(TZavGoodsInfoManager::Instance());
    TCloudGoodsManager::Instance()->SetGoodsInfoSource(TZavGoodsInfoManager::Instance());
    TLocalGoodsManager::Instance()->SetDownloadedFileTest([](const QString& path) {
        const TZavDownloadManager* downloads = TZavDownloadManager::Existing();
        return downloads && downloads->IsDownloadedFile(path);
    });
    TCloudGoodsManager::Instance()->SetDownloadingTest(&TGoodsLibraryLinks::IsDownloading);
    // A download may have made the pen's goods folder after the pen became ready: the library
    // watches it from then on (a folder watched already stays as it is).
    QObject::connect(TZavDownloadManager::Instance(), &TZavDownloadManager::SigDownloadStatusChanged, library,
                     [library](const QString&, EZavDownloadStatus status) {
                         if (status == ZavDownloadRequested)
                             library->OnInitLocalGoods();
                     });
}

bool TGoodsLibraryLinks::IsDownloading(const QString& goodsId)
{
    const TZavDownloadManager* downloads = TZavDownloadManager::Existing();
    return downloads && downloads->IsDownloading(goodsId);
}
