#include "app/TFileDeletor.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using TDeleteReport = QList<QPair<QString, bool>>;

class TestFileDeletor : public QObject
{
    Q_OBJECT
private slots:
    void reportsEveryPathInOrder_data();
    void reportsEveryPathInOrder();
    void reportTypeIsRegistered();
};

void TestFileDeletor::reportsEveryPathInOrder_data()
{
    // Names: "f…" an existing file, "m…" missing, "d…" a folder; the expected flags in order.
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<bool>>("removed");
    QTest::newRow("empty list") << QStringList() << QList<bool>();
    QTest::newRow("missing then existing")
        << QStringList{QStringLiteral("m1"), QStringLiteral("f1")} << QList<bool>{false, true};
    QTest::newRow("same path twice") << QStringList{QStringLiteral("f1"), QStringLiteral("f1")}
                                     << QList<bool>{true, false};
    QTest::newRow("folder is kept") << QStringList{QStringLiteral("d1"), QStringLiteral("f2"), QStringLiteral("f3")}
                                    << QList<bool>{false, true, true};
}

void TestFileDeletor::reportsEveryPathInOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, removed);
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& name : qAsConst(names)) {
        const QString path = dir.filePath(name);
        if (name.startsWith(QLatin1Char('f'))) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (name.startsWith(QLatin1Char('d'))) {
            QVERIFY(QDir().mkpath(path));
        }
        paths << path;
    }

    TFileDeletor deletor(paths);
    QThread* receiverThread = QThread::currentThread();
    QThread* reportedOn = nullptr;
    TDeleteReport report;
    int reports = 0;
    connect(&deletor, &TFileDeletor::SigDeleteFileDone, this, [&](const TDeleteReport& result) {
        report = result;
        reportedOn = QThread::currentThread();
        ++reports;
    });
    deletor.start();
    QTRY_COMPARE(reports, 1);
    QVERIFY(deletor.wait(10000));
    QCOMPARE(reportedOn, receiverThread);

    QCOMPARE(report.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        QCOMPARE(report.at(i).first, paths.at(i));
        QCOMPARE(report.at(i).second, removed.at(i));
        QCOMPARE(QFileInfo::exists(paths.at(i)), names.at(i).startsWith(QLatin1Char('d')));
    }
}

void TestFileDeletor::reportTypeIsRegistered()
{
    TFileDeletor first({});
    TFileDeletor second({});
    const int id = QMetaType::type("QList<QPair<QString,bool> >");
    QVERIFY(id != QMetaType::UnknownType);
    QCOMPARE(id, qMetaTypeId<TDeleteReport>());
}

QTEST_GUILESS_MAIN(TestFileDeletor)
#include "TestFileDeletor.moc"
