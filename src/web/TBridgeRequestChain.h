#pragma once

#include <QJsonArray>
#include <QObject>
#include <QStringList>

// One answer of the script bridge that takes several server requests, one at a time.
struct TBridgeRequestChain {
    QObject* requester = nullptr; // a child of the bridge object; the HTTP layer's requester
    int nextIndex = 0;            // the item whose answer is awaited
    QStringList ids;
    QJsonArray results;
};
