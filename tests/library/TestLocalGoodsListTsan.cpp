/*
 * Lets one thread query a shared TLocalGoodsList without pause while another inserts, removes,
 * updates and clears, so that a race detector sees both sides at work.
 */
#include "library/TLocalGoodsList.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// The player thread queries the local list while the GUI thread changes it.
TEST(LocalGoodsList, QueriesWhileTheListChanges)
{
    TLocalGoodsList list;
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    // The lambda captures the list and both atomics by reference, so the thread has to be joined
    // before they leave scope.
    std::thread reader([&] {
        while (!stop) {
            QList<TLocalGoodsInfo> result;
            list.Query(
                result, [](const TLocalGoodsInfo& info) { return info.fileType == 1; },
                [](const TLocalGoodsInfo& a, const TLocalGoodsInfo& b) { return a.lastModified > b.lastModified; });
            QStringList ids;
            list.GetGoodsIds(ids, [](const TLocalGoodsInfo&) { return true; });
            seen += result.size() + list.Count([](const TLocalGoodsInfo&) { return true; })
                    + list.GetGoodsFileCount(QStringLiteral("3"));
        }
    });
    // Only 17 paths are used, so later rounds insert paths that may be listed already.
    for (int round = 0; round < 2000; ++round) {
        TLocalGoodsInfo info;
        info.path = QStringLiteral("/pen/%1.zav").arg(round % 17);
        info.fileType = 1 + round % 2;
        info.lastModified = QDateTime::fromMSecsSinceEpoch(round % 5);
        info.goodsInfo.goodsId = QString::number(round % 4);
        list.Insert(info);
        if (round % 3 == 0)
            list.Remove(QStringLiteral("/pen/%1.zav").arg((round + 5) % 17));
        if (round % 7 == 0)
            list.SetGoodsInfo({info.path}, info.goodsInfo);
        // The last round, 1999, clears the list too, so what the reader counts must come from
        // earlier.
        if (round % 500 == 499)
            list.Clear();
    }
    stop = true;
    reader.join();
    EXPECT_GT(seen.load(), 0);
}
