/*
 * Checks TCandidateOrder in two ways. A table gives Order a list of files with a default path,
 * versions and a type, and compares the resulting names with a fixed sequence. A second test runs
 * Quicksort under relations that are no orderings and checks that the elements survive. The table
 * also fixes where equal files land, so a change to the steps of the sort can fail it even when
 * the relation stays the same.
 */
#include "player/TCandidateOrder.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

struct TCandidate {
    QString name;
    QString version;
    int type;
};

QList<TZavFileInfo> Candidates(const QList<TCandidate>& list)
{
    QList<TZavFileInfo> out;
    for (const TCandidate& c : list) {
        TZavFileInfo info;
        info.localPart.filePath = QStringLiteral("/books/") + c.name;
        info.localPart.contentVersion = c.version;
        info.localPart.fileType = c.type;
        out.append(info);
    }
    return out;
}

QString Names(const QList<TZavFileInfo>& list)
{
    QStringList names;
    // Cuts off the seven characters of "/books/" that Candidates put in front of each name.
    for (const TZavFileInfo& info : list)
        names << info.localPart.filePath.mid(7);
    return names.join(QLatin1Char(' '));
}

} // namespace

class TestCandidateOrder : public QObject
{
    Q_OBJECT
private slots:
    void playOrder_data();
    void playOrder();
    void anyRelationStaysInBounds();
};

void TestCandidateOrder::playOrder_data()
{
    // The QFETCH lines in playOrder look the columns up by name and type at run time, so a renamed
    // or retyped column must change in both places.
    QTest::addColumn<QList<TZavFileInfo>>("candidates");
    QTest::addColumn<QString>("defaultPath");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("currentVersion");
    QTest::addColumn<int>("currentType");
    QTest::addColumn<QString>("order");
    const QList<TZavFileInfo> abcd = Candidates({{QStringLiteral("A"), QStringLiteral("1"), 2},
                                                 {QStringLiteral("B"), QStringLiteral("3"), 2},
                                                 {QStringLiteral("C"), QStringLiteral("3"), 1},
                                                 {QStringLiteral("D"), QStringLiteral("5"), 1}});
    // The result does not read as a plain ranking: A of version 1 leads D of version 5. Of the two
    // files of version 3, C with the current type 1 comes before B.
    QTest::newRow("current version 3 .zav")
        << abcd << QString() << 0 << QStringLiteral("3") << 1 << QStringLiteral("A D C B");
    // Only the default path differs from the row before. A stays first, yet C and D change places.
    QTest::newRow("with A the default") << abcd << QStringLiteral("/books/A") << 0 << QStringLiteral("3") << 1
                                        << QStringLiteral("A C D B");
    const QList<TZavFileInfo> abc = Candidates({{QStringLiteral("A"), QStringLiteral("1"), 2},
                                                {QStringLiteral("B"), QStringLiteral("2"), 2},
                                                {QStringLiteral("C"), QStringLiteral("2"), 1}});
    // The code's own version is 2 and there is no current one: B and C of version 2 come before A
    // of version 1.
    QTest::newRow("code of version 2") << abc << QString() << 2 << QString() << 0 << QStringLiteral("B C A");
    const QList<TZavFileInfo> n = Candidates({{QStringLiteral("N1"), QStringLiteral("1"), 2},
                                              {QStringLiteral("N2"), QStringLiteral("1"), 2},
                                              {QStringLiteral("N3"), QStringLiteral("1"), 2},
                                              {QStringLiteral("N4"), QStringLiteral("1"), 2}});
    // Files equal in version and type are still rearranged, so the sort is not stable, and this
    // row pins the exact sequence.
    QTest::newRow("four of one version") << n << QString() << 0 << QString() << 0 << QStringLiteral("N1 N4 N2 N3");
    const QList<TZavFileInfo> xy = Candidates(
        {{QStringLiteral("X"), QStringLiteral("1"), 2}, {QStringLiteral("Y"), QStringLiteral("1"), 2}});
    QTest::newRow("two of type T") << xy << QString() << 0 << QString() << 0 << QStringLiteral("Y X");
    const QList<TZavFileInfo> odd = Candidates({{QStringLiteral("E"), QString(), 2},
                                                {QStringLiteral("F"), QStringLiteral("x"), 1},
                                                {QStringLiteral("G"), QStringLiteral("2"), 2}});
    // Empty and non-numeric versions count 0, below every version at or above the pivot.
    QTest::newRow("empty and non-numeric versions")
        << odd << QString() << 0 << QStringLiteral("abc") << 1 << QStringLiteral("G F E");
    QTest::newRow("empty list") << QList<TZavFileInfo>() << QString() << 0 << QString() << 0 << QString();
}

void TestCandidateOrder::playOrder()
{
    QFETCH(QList<TZavFileInfo>, candidates);
    QFETCH(QString, defaultPath);
    QFETCH(int, version);
    QFETCH(QString, currentVersion);
    QFETCH(int, currentType);
    QFETCH(QString, order);
    // Order rearranges the list in place; candidates is the local copy that QFETCH made, so the
    // table row stays as it was.
    TCandidateOrder::Order(candidates, defaultPath, version, currentVersion, currentType);
    QCOMPARE(Names(candidates), order);
}

// The relations are not orders: any relation, even a random one, must keep the sort inside the list
// and keep every element.
void TestCandidateOrder::anyRelationStaysInBounds()
{
    // The fixed seed gives the same sizes and the same random answers on each run, so a failure
    // can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 0 to 64, which allows for empty and one-element lists.
        std::vector<int> values(random.bounded(65));
        // The values are distinct, so a lost or doubled element cannot hide behind an equal one.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = int(i);
        const int kind = round % 3;
        // The relation ignores its arguments: by turns it says yes to everything, no to
        // everything, or tosses a coin. A scan that relied on a comparison to stop would run past
        // the ends here, so Quicksort has to watch its bounds itself.
        TCandidateOrder::Quicksort(values.data(), values.data() + values.size(), [&](int, int) {
            return kind == 0 ? true : kind == 1 ? false : random.bounded(2) == 1;
        });
        // Sorted properly, the result must again be 0, 1, 2 and so on; the order Quicksort left is
        // not judged.
        std::vector<int> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i)
            QCOMPARE(sorted[i], int(i));
    }
}

// Runs without creating an application object, which neither test needs.
QTEST_APPLESS_MAIN(TestCandidateOrder)
#include "TestCandidateOrder.moc"
