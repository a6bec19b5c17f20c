/*
 * Registers record and list types with Qt under fixed strings, which must match the spelling used
 * in signal signatures and by-name calls; TLocalGoodsInfo goes in as a pointer, so a queued call
 * carries only its address.
 */
#include "library/TGoodsMetaTypes.h"

#include "content/records/TLocalGoodsInfo.h"
#include "content/records/TZavFileInfo.h"
#include "content/records/TZavGoodsInfo.h"
#include "library/TDownloadRecord.h"
#include "library/TPayRecord.h"

#include <QMetaType>

void TGoodsMetaTypes::Register()
{
    qRegisterMetaType<TZavGoodsInfo>("TZavGoodsInfo");
    qRegisterMetaType<QList<TZavGoodsInfo>>("QList<TZavGoodsInfo>");
    qRegisterMetaType<TLocalGoodsInfo*>("TLocalGoodsInfo*");
    qRegisterMetaType<QList<TZavFileInfo>>("QList<TZavFileInfo>");
    qRegisterMetaType<QList<TPayRecord>>("QList<TPayRecord>");
    qRegisterMetaType<QList<TDownloadRecord>>("QList<TDownloadRecord>");
}
