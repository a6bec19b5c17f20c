/*
 * Passes the question to one process-wide function stored by Set(); without a function, or for an
 * empty id, the answer is no.
 */
#include "web/TGoodsDownloadProbe.h"

namespace {
TGoodsDownloadProbe::TProbe& Probe()
{
    static TGoodsDownloadProbe::TProbe probe;
    return probe;
}
} // namespace

void TGoodsDownloadProbe::Set(TProbe probe)
{
    Probe() = std::move(probe);
}

bool TGoodsDownloadProbe::IsDownloading(const QString& goodsId)
{
    return Probe() && !goodsId.isEmpty() && Probe()(goodsId);
}
