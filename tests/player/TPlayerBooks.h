#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Goods files of the player tests, ".zav" or ".zozu" by the path's suffix: codes 101 and 102 of
// one prefix carry a clip (100 is the page code), and further suffixes may be added. Every clip
// is TContentFixtures::Pattern bytes, so a served URL can be compared with Clip().
class TPlayerBooks
{
public:
    static const quint64 kPrefix = 1234567890;

    struct TBook {
        int version = 3;
        // The container's content id, 32 hex digits; files attached one after another need their own.
        QString uuid = QStringLiteral("d2d3d4d5d6d7d8d9dadbdcdddedfe0e1");
        int seed101 = 101;
        QList<quint32> extraSuffixes;
        // A page 1 of 8 x 6 pixels with code 101's hot area (".zozu" only).
        bool hotArea = false;
    };

    static bool Make(const QString& path, const TBook& book);
    static QByteArray Clip(const TBook& book, quint32 suffix);
    static QString Code(quint32 suffix);
    // The body a served clip's URL answers with (empty when it does not answer in time).
    static QByteArray Fetch(const QString& url);

private:
    static QJsonObject ZavDescription(const TBook& book);
    static QJsonObject ZozuDescription(const TBook& book);
    static QList<quint32> Suffixes(const TBook& book);
    static QJsonObject Data(const TBook& book, quint32 suffix);
};
