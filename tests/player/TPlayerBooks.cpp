/*
 * Builds the goods files for the player tests and computes the bytes their clips should have. Make
 * chooses one of two descriptions by the path's ending and passes it to TContentFixtures. Both
 * descriptions take their codes from Suffixes and their clip parameters from Data, which in turn
 * measures Clip, so the file and the expected bytes stem from the same book. Fetch downloads a
 * served clip for the comparison.
 */
#include "tests/player/TPlayerBooks.h"

#include "tests/content/TContentFixtures.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <memory>

namespace {

const char kImagePath[] = "img/p1.png";

QJsonObject Png()
{
    return QJsonObject{
        {QStringLiteral("png"), QJsonObject{{QStringLiteral("width"), 8}, {QStringLiteral("height"), 6}}}};
}

// Three x/y pairs with six different values: base 0 gives (1,2), (3,4), (5,6) and base 10 gives
// (11,12), (13,14), (15,16).
QJsonObject Point(int base)
{
    return QJsonObject{{QStringLiteral("x1"), base + 1}, {QStringLiteral("y1"), base + 2},
                       {QStringLiteral("x2"), base + 3}, {QStringLiteral("y2"), base + 4},
                       {QStringLiteral("x3"), base + 5}, {QStringLiteral("y3"), base + 6}};
}

} // namespace

QByteArray TPlayerBooks::Fetch(const QString& url)
{
    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is deleted first; the manager is its parent and
    // would otherwise delete it a second time.
    const std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    QSignalSpy done(reply.get(), &QNetworkReply::finished);
    // A reply that is already finished does not signal again, and waiting for it would take the
    // full 30 seconds. The wait runs an event loop, so a server in this same thread can still
    // answer.
    if (!reply->isFinished())
        done.wait(30000);
    return reply->readAll();
}

QString TPlayerBooks::Code(quint32 suffix)
{
    // The suffix is padded with zeros to five digits: 101 gives "123456789000101".
    return QStringLiteral("%1%2").arg(kPrefix).arg(suffix, 5, 10, QLatin1Char('0'));
}

QList<quint32> TPlayerBooks::Suffixes(const TBook& book)
{
    // Nothing filters the extras, so 101 or 102 among them would be listed twice.
    return QList<quint32>{101, 102} + book.extraSuffixes;
}

QByteArray TPlayerBooks::Clip(const TBook& book, quint32 suffix)
{
    // Only code 101 takes its seed from the book, so two books can differ in that clip alone. The
    // other clips use their own suffix as the seed.
    if (suffix == 101)
        return TContentFixtures::Pattern(3000, book.seed101);
    return TContentFixtures::Pattern(suffix == 102 ? 2000 : 1000, int(suffix));
}

// Must describe the same pattern as Clip. The size is measured from it, but the choice of the seed
// is written out again here, so change both together.
QJsonObject TPlayerBooks::Data(const TBook& book, quint32 suffix)
{
    const int size = Clip(book, suffix).size();
    return QJsonObject{{QStringLiteral("size"), size},
                       {QStringLiteral("seed"), suffix == 101 ? book.seed101 : int(suffix)}};
}

// The declared suffix range stays 100 to 199 whatever extraSuffixes holds, so extra codes belong
// inside it.
QJsonObject TPlayerBooks::ZavDescription(const TBook& book)
{
    QJsonArray media;
    for (quint32 suffix : Suffixes(book))
        media.append(
            QJsonObject{{QStringLiteral("suffix"), int(suffix)}, {QStringLiteral("data"), Data(book, suffix)}});
    return QJsonObject{{QStringLiteral("prefix"), double(kPrefix)},
                       {QStringLiteral("service_code"), QStringLiteral("000000")},
                       {QStringLiteral("suffix_length"), 5},
                       {QStringLiteral("index_item_type"), 1},
                       {QStringLiteral("suffix_min"), 100},
                       {QStringLiteral("suffix_max"), 199},
                       {QStringLiteral("guid"), book.uuid},
                       {QStringLiteral("language_version"), book.version},
                       {QStringLiteral("media"), media}};
}

QJsonObject TPlayerBooks::ZozuDescription(const TBook& book)
{
    QJsonArray links;
    QJsonArray resources;
    for (quint32 suffix : Suffixes(book)) {
        // The name joins a link to its resource: suffix 101 gives a link to "r101", whose path is
        // "audio/101.mp3".
        const QString uuid = QStringLiteral("r%1").arg(suffix);
        links.append(QJsonObject{{QStringLiteral("code"), Code(suffix)}, {QStringLiteral("refs"), QJsonArray{uuid}}});
        resources.append(QJsonObject{{QStringLiteral("UUID"), uuid},
                                     {QStringLiteral("type"), QStringLiteral("audio")},
                                     {QStringLiteral("Format"), QStringLiteral("mp3")},
                                     {QStringLiteral("Path"), QStringLiteral("audio/%1.mp3").arg(suffix)},
                                     {QStringLiteral("data"), Data(book, suffix)}});
    }
    // Prefix and version are strings here, while the ".zav" description has them as numbers.
    QJsonObject description{
        {QStringLiteral("info"), QJsonObject{{QStringLiteral("PrefixCode"), QString::number(kPrefix)},
                                             {QStringLiteral("ContentVersion"), QString::number(book.version)},
                                             {QStringLiteral("UUID"), book.uuid}}},
        {QStringLiteral("links"), links},
        {QStringLiteral("resources"), resources}};
    if (book.hotArea) {
        const QJsonObject hotlink{{QStringLiteral("code"), Code(101)},
                                  {QStringLiteral("paths"), QJsonArray{QJsonArray{Point(0), Point(10)}}}};
        const QJsonObject page{{QStringLiteral("pageno"), 1},
                               {QStringLiteral("img"), QJsonObject{{QStringLiteral("path"), QLatin1String(kImagePath)},
                                                                   {QStringLiteral("data"), Png()}}},
                               {QStringLiteral("hotlinks"), QJsonArray{hotlink}}};
        description.insert(QStringLiteral("extend"), QJsonObject{{QStringLiteral("pages"), QJsonArray{page}}});
    }
    return description;
}

bool TPlayerBooks::Make(const QString& path, const TBook& book)
{
    // The comparison is case-sensitive, and a path with any other ending gets the ".zav" form.
    if (path.endsWith(QLatin1String(".zozu")))
        return TContentFixtures::MakeZozu(path, ZozuDescription(book));
    return TContentFixtures::MakeZav(path, ZavDescription(book));
}
