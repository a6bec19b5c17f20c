#pragma once

#include "content/records/TZavGoodsInfo.h"
#include "library/TGoodsInfoSource.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Goods files for the library tests, made by the container generators of tests/fixtures.
class TLibraryTestFiles
{
public:
    // A ".zav" of prefix 42 (service 0) with its own content id.
    static QString Zav(const QString& dir, const QString& name, int uuidSeed, int prefix = 42);
    static QString Zozu(const QString& dir, const QString& name, int uuidSeed);
    static TZavGoodsInfo ValidGoods(const QString& goodsId);
    // Collects the log lines of the test that contain text.
    static void CaptureLog();
    static int LogLines(const QString& text);
};

// A goods-information source whose records the test chooses.
class TFakeGoodsSource : public TGoodsInfoSource
{
public:
    using TGoodsInfoSource::GetGoodsInfo;
    TZavGoodsInfo GetGoodsInfo(const QString& goodsId) override
    {
        asked.append(goodsId);
        return records.contains(goodsId) ? records.value(goodsId) : TGoodsInfoSource::GetGoodsInfo(goodsId);
    }
    void Arrive(const TZavGoodsInfo& info) { emit SigGoodsInfoUpdated(info); }

    QMap<QString, TZavGoodsInfo> records;
    QStringList asked;
};
