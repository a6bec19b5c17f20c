/*
 * Replays small timed scenarios against TRemovalHold and compares what gets through, joined as one
 * text. The rows give the rule: a removal is reported at once, while an arrival of the same serial
 * within 5 s of it is kept back and comes out of a later Sweep. Time is a plain number handed in
 * with each step, so nothing here waits.
 */
#include "device/TRemovalHold.h"

#include <QtTest>

namespace {

// One step of a scenario: at a time (whole seconds) a removal 'R' or arrival 'A' of a serial on a
// drive, or a sweep 'S'; the result is what reaches the callback, as "A:serial:drive" or
// "R:serial:drive" texts joined by blanks.
struct TStep {
    std::int64_t at;
    char kind;
    const char* serial;
    char drive;
};

// The hold hands back arrivals only, so Run writes the removal texts itself. OnArrival returns
// true when the arrival passes at once; false means it may still come out of Sweep.
QString Run(const std::vector<TStep>& steps)
{
    TRemovalHold hold;
    QStringList passed;
    auto text = [](char kind, const std::string& serial, char drive) -> QString {
        return QString(QLatin1Char(kind)) + QLatin1Char(':') + QString::fromStdString(serial) + QLatin1Char(':')
               + QLatin1Char(drive);
    };
    for (const TStep& step : steps) {
        if (step.kind == 'R') {
            passed << text('R', step.serial, step.drive);
            hold.OnRemoval(step.serial, step.drive, step.at);
        } else if (step.kind == 'A' && hold.OnArrival(step.serial, step.drive, step.at)) {
            passed << text('A', step.serial, step.drive);
        }
        // The sweep follows each step at that step's time, so an 'S' step needs no branch of its
        // own.
        for (const TRemovalHold::TArrival& arrival : hold.Sweep(step.at))
            passed << text('A', arrival.serial, arrival.drive);
    }
    return passed.join(QLatin1Char(' '));
}

} // namespace

// QVariant must know the vector type before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(std::vector<TStep>)

class TestRemovalHold : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
};

void TestRemovalHold::table_data()
{
    QTest::addColumn<std::vector<TStep>>("steps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("arrival without removal passes")
        << std::vector<TStep>{{100, 'A', "S1", 'E'}} << QStringLiteral("A:S1:E");
    QTest::newRow("back after 2 s: held until 5 s after the removal")
        << std::vector<TStep>{{100, 'R', "S1", 'E'}, {102, 'A', "S1", 'E'}, {103, 'S', "", 0},
                              {104, 'S', "", 0},     {105, 'S', "", 0},     {106, 'S', "", 0}}
        << QStringLiteral("R:S1:E A:S1:E");
    QTest::newRow("released arrival carries the new letter")
        << std::vector<TStep>{{100, 'R', "S1", 'E'}, {101, 'A', "S1", 'F'}, {105, 'S', "", 0}}
        << QStringLiteral("R:S1:E A:S1:F");
    QTest::newRow("back after 6 s: at once")
        << std::vector<TStep>{{100, 'R', "S1", 'E'}, {105, 'S', "", 0}, {106, 'A', "S1", 'E'}}
        << QStringLiteral("R:S1:E A:S1:E");
    // The second removal does not cancel the kept arrival, and the pen's return is still reported
    // just once.
    QTest::newRow("removal, arrival, removal: one arrival after 5 s")
        << std::vector<TStep>{{100, 'R', "S1", 'E'}, {101, 'A', "S1", 'E'}, {102, 'R', "S1", 'E'},
                              {104, 'S', "", 0},     {105, 'S', "", 0},     {107, 'S', "", 0}}
        << QStringLiteral("R:S1:E R:S1:E A:S1:E");
    QTest::newRow("removal without return leaves nothing behind")
        << std::vector<TStep>{{100, 'R', "S1", 'E'}, {105, 'S', "", 0}, {200, 'A', "S1", 'E'}}
        << QStringLiteral("R:S1:E A:S1:E");
    // The hold goes by serial: S2 passes at 101 because only S1 was removed by then. S1 is due at
    // 100 + 5 = 105, S2 at 102 + 5 = 107.
    QTest::newRow("two pens are held apart")
        << std::vector<TStep>{{100, 'R', "S1", 'E'}, {101, 'A', "S2", 'F'}, {102, 'R', "S2", 'F'},
                              {103, 'A', "S1", 'E'}, {104, 'A', "S2", 'G'}, {105, 'S', "", 0},
                              {107, 'S', "", 0}}
        << QStringLiteral("R:S1:E A:S2:F R:S2:F A:S1:E A:S2:G");
}

void TestRemovalHold::table()
{
    QFETCH(std::vector<TStep>, steps);
    QFETCH(QString, expected);
    QCOMPARE(Run(steps), expected);
}

QTEST_APPLESS_MAIN(TestRemovalHold)
#include "TestRemovalHold.moc"
