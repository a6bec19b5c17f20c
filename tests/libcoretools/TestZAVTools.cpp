/*
 * Checks small helpers for identifiers, time, sizes and machine data. Where a result depends on
 * the machine, such as the local address or the operating system's name, the test checks its form
 * or compares it with Qt's own answer. The choices behind two of them, which network card to use
 * and what a Windows version is called, are pure functions in platform and are tested with made-up
 * input. The cases don't share state, so their order doesn't matter.
 */
#include "libcoretools/TZAVTools.h"
#include "platform/NetworkAdapters.h"
#include "platform/WindowsVersionName.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

// Stand-alone utilities, and the pure choices behind the machine-dependent ones.
class TestZAVTools : public QObject
{
    Q_OBJECT

private slots:
    void createUuid();
    void calcMd5IsEmpty();
    void currentDateTime();
    void switchSize_data();
    void switchSize();
    void resolution();
    void sysBits();
    void localAddressesHaveTheirForm();
    void localIpChoice_data();
    void localIpChoice();
    void windowsVersionName_data();
    void windowsVersionName();
};

void TestZAVTools::createUuid()
{
    // Lower-case hex without braces or dashes, which is 128 bits written as 32 digits.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    const QString first = TZAVTools::CreateUUID();
    const QString second = TZAVTools::CreateUUID();
    QVERIFY(form.match(first).hasMatch());
    QVERIFY(form.match(second).hasMatch());
    QVERIFY(first != second);
}

void TestZAVTools::calcMd5IsEmpty()
{
    QCOMPARE(TZAVTools::CalcMd5(QStringLiteral("anything")), QString());
}

void TestZAVTools::currentDateTime()
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    // The format drops milliseconds, so a time taken at 12:00:00.700 is shown as 12:00:00 and
    // would seem to lie before the call. The margin of one second on this side covers that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QDateTime shown = QDateTime::fromString(TZAVTools::CurrentDateTime(format), format);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QVERIFY(shown.isValid());
    QVERIFY(before <= shown && shown <= after);
}

void TestZAVTools::switchSize_data()
{
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("kb");
    QTest::addColumn<QString>("mb");
    QTest::addColumn<QString>("gb");
    QTest::newRow("zero") << quint64(0) << "0.00"
                          << "0.00"
                          << "0.00";
    // 1536 / 1024 is 1.50 KB. In MB it is about 0.0015, which two decimals show as 0.00.
    QTest::newRow("1536 bytes") << quint64(1536) << "1.50"
                                << "0.00"
                                << "0.00";
    // The units are powers of 1024: 2^30 bytes are 1048576 KB, 1024 MB or 1 GB.
    QTest::newRow("one GiB") << (quint64(1) << 30) << "1048576.00"
                             << "1024.00"
                             << "1.00";
    // 5 * 2^30 doesn't fit in 32 bits and would wrap to 2^30, giving the row above, so this shows
    // that the size stays 64 bits wide throughout.
    QTest::newRow("beyond 4 GiB") << (quint64(5) << 30) << "5242880.00"
                                  << "5120.00"
                                  << "5.00";
}

void TestZAVTools::switchSize()
{
    QFETCH(quint64, size);
    QFETCH(QString, kb);
    QFETCH(QString, mb);
    QFETCH(QString, gb);
    QString k, m, g;
    TZAVTools::SwitchSize(size, k, m, g);
    QCOMPARE(k, kb);
    QCOMPARE(m, mb);
    QCOMPARE(g, gb);
}

void TestZAVTools::resolution()
{
    // Needs a running QGuiApplication, as primaryScreen has no screen to return without one.
    const QSize size = QGuiApplication::primaryScreen()->size();
    QCOMPARE(TZAVTools::GetResolution(), QStringLiteral("%1*%2").arg(size.width()).arg(size.height()));
}

void TestZAVTools::sysBits()
{
    const QString bits = TZAVTools::GetSysBits();
    // The leading blank is part of the result, so it can be appended to a system name as it is.
    QVERIFY(bits == QLatin1String(" 64 bit") || bits == QLatin1String(" 32 bit"));
    // Qt reports the architecture of the running CPU and not of the build, so a 32-bit build on
    // such a CPU must also answer 64.
    if (QSysInfo::currentCpuArchitecture() == QLatin1String("x86_64"))
        QCOMPARE(bits, QStringLiteral(" 64 bit"));
    QVERIFY(!TZAVTools::GetOSName().isEmpty());
}

void TestZAVTools::localAddressesHaveTheirForm()
{
    const QString ip = TZAVTools::GetLocalIP();
    // An empty address is valid, because the machine may have no suitable card. The pattern checks
    // the dotted form and not the range of the numbers.
    QVERIFY2(ip.isEmpty() || QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(ip).hasMatch(),
             qPrintable(ip));
    const QString mac = TZAVTools::GetLocalMack();
    // Six pairs of upper-case hex digits joined by colons, or empty as above.
    QVERIFY2(mac.isEmpty()
                 || QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$")).match(mac).hasMatch(),
             qPrintable(mac));
}

void TestZAVTools::localIpChoice_data()
{
    using platform::NetworkAdapter;
    QTest::addColumn<QVector<int>>("kinds"); // per adapter: bit 0 ethernet, bit 1 on PCI, bit 2 has an address
    QTest::addColumn<QString>("ip");
    QTest::newRow("no adapters") << QVector<int>{} << "";
    // 7 is 1 + 2 + 4, so the card is Ethernet, on PCI and has an address.
    QTest::newRow("wired PCI card") << QVector<int>{7} << "10.0.0.0";
    // 6 lacks the Ethernet bit and is passed over, so the answer comes from the second adapter.
    QTest::newRow("wireless PCI first") << QVector<int>{6, 7} << "10.0.0.1";
    // 5 lacks the PCI bit and is passed over in the same way.
    QTest::newRow("USB Ethernet first") << QVector<int>{5, 7} << "10.0.0.1";
    // 3 is Ethernet on PCI without an address. It is the first match and settles the answer as
    // empty, although the next card has an address.
    QTest::newRow("first card without address stops the walk") << QVector<int>{3, 7} << "";
    QTest::newRow("only loopback-like adapters") << QVector<int>{4, 4} << "";
}

void TestZAVTools::localIpChoice()
{
    QFETCH(QVector<int>, kinds);
    QFETCH(QString, ip);
    std::vector<platform::NetworkAdapter> adapters;
    for (int i = 0; i < kinds.size(); ++i) {
        platform::NetworkAdapter adapter;
        adapter.name = "if" + std::to_string(i);
        adapter.ethernet = kinds[i] & 1;
        adapter.onPciBus = kinds[i] & 2;
        // The last number is the adapter's index, so the expected address shows which adapter was
        // picked. Without bit 2 the address stays as the struct sets it.
        if (kinds[i] & 4)
            adapter.ipv4 = "10.0.0." + std::to_string(i);
        adapters.push_back(adapter);
    }
    QCOMPARE(QString::fromStdString(platform::FirstPciEthernetIpv4(adapters)), ip);
}

void TestZAVTools::windowsVersionName_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("nt");
    QTest::addColumn<bool>("workstation");
    QTest::addColumn<bool>("x64");
    QTest::addColumn<bool>("r2");
    QTest::addColumn<QString>("name");
    // NT 4.0 and 95 share the number 4.0 and are told apart by the NT flag alone.
    QTest::newRow("NT 4") << 4 << 0 << true << true << false << false << "Microsoft Windows NT 4.0";
    QTest::newRow("95") << 4 << 0 << false << true << false << false << "Microsoft Windows 95";
    QTest::newRow("Me") << 4 << 90 << false << true << false << false << "Microsoft Windows Me";
    // Version 5.2 has several names: a workstation with an x64 processor is XP x64, while a server
    // is 2003, with the R2 flag choosing between the next two rows.
    QTest::newRow("XP x64") << 5 << 2 << true << true << true << false
                            << "Microsoft Windows XP Professional x64 Edition";
    QTest::newRow("2003") << 5 << 2 << true << false << true << false << "Microsoft Windows Server 2003";
    QTest::newRow("2003 R2") << 5 << 2 << true << false << false << true << "Microsoft Windows Server 2003 R2";
    QTest::newRow("7") << 6 << 1 << true << true << true << false << "Microsoft Windows 7";
    // For 6.1 the workstation flag decides between the two names; the R2 flag is false here and
    // isn't needed.
    QTest::newRow("2008 R2") << 6 << 1 << true << false << true << false << "Microsoft Windows Server 2008 R2";
    // Windows tells a program without a matching manifest that it runs on 6.2, even on later
    // systems, so the name has to leave both open.
    QTest::newRow("10 without manifest") << 6 << 2 << true << true << true << false
                                         << "Microsoft Windows 8 or Microsoft Windows 10";
    // The true number 10.0 has no name in the table and falls through to "Unknown", as 5.3 does.
    QTest::newRow("10 with manifest") << 10 << 0 << true << true << true << false << "Unknown";
    QTest::newRow("5.3") << 5 << 3 << true << true << false << false << "Unknown";
}

void TestZAVTools::windowsVersionName()
{
    platform::WindowsVersion version;
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, nt);
    QFETCH(bool, workstation);
    QFETCH(bool, x64);
    QFETCH(bool, r2);
    QFETCH(QString, name);
    version.major = major;
    version.minor = minor;
    version.ntPlatform = nt;
    version.workstation = workstation;
    version.x64Processor = x64;
    version.serverR2 = r2;
    QCOMPARE(QString::fromStdString(platform::WindowsVersionName(version)), name);
}

// Unlike QTEST_GUILESS_MAIN, this creates a GUI application, which the resolution test needs for
// its screen.
QTEST_MAIN(TestZAVTools)
#include "TestZAVTools.moc"
