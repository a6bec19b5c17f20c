// The review programs that need the web engine (under Xvfb): every shot they write passes the
// look check (no blank buttons, text at 4.5:1 contrast at least).
#include "tests/ui/TLookRun.h"

#include <QtTest>

class TestLookWeb : public QObject
{
    Q_OBJECT
private slots:
    void reviewPrograms_data();
    void reviewPrograms();
};

void TestLookWeb::reviewPrograms_data()
{
    QTest::addColumn<QString>("variable");
    QTest::newRow("update dialogs, browser page, firmware questions") << "TAVELO_RENDER_UPDATE_BROWSER";
    QTest::newRow("player viewers and version strip") << "TAVELO_RENDER_PLAYER_VIEWERS";
}

void TestLookWeb::reviewPrograms()
{
    QFETCH(QString, variable);
    const QString problems = RunLookChecked(variable, 280000);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_GUILESS_MAIN(TestLookWeb)
#include "TestLookWeb.moc"
