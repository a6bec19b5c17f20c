// Builds the Debian package from the build folder, unpacks it into a temporary root, starts the
// unpacked Tavelo and runs lintian on the package.
#include "tests/install/TInstallCheck.h"
#include "tests/support/TTavelo.h"
#include "tests/support/TUserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using installcheck::Run;

// Qt Test calls initTestCase() first and skips the other slots when it fails, so they may rely on
// the three paths it sets. Those slots only read the unpacked files, and each _data() slot feeds
// the test of the same name.
class TestDebianPackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void control_data();
    void control();
    void maintainerScripts_data();
    void maintainerScripts();
    void tree_data();
    void tree();
    void startsFromUnpackedTree();
    void lintian();

private:
    QString Field(const QString& name) const;
    // The built .deb file; Field() and lintian() work on it directly.
    QString m_package;
    // The package's files as unpacked, so the installed prefix is m_root + "/usr".
    QString m_root;
    // The package's control files, among them the maintainer scripts.
    QString m_control;
};

void TestDebianPackage::initTestCase()
{
    // All results go below the test root given by the environment, none into the build folder's
    // own package output.
    const QString work = QString::fromLocal8Bit(qgetenv("TAVELO_TEST_ROOT")) + QStringLiteral("/package");
    // Packaging takes longer than the other commands, hence four minutes in place of the default
    // two.
    const installcheck::TResult pack = Run(
        qEnvironmentVariable("TAVELO_CPACK"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         qEnvironmentVariable("TAVELO_BUILD_DIR") + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), work},
        QProcessEnvironment::systemEnvironment(), 240000);
    QVERIFY2(pack.exitCode == 0, qPrintable(pack.output));
    const QStringList packages = QDir(work).entryList({QStringLiteral("tavelo_*.deb")}, QDir::Files);
    // Exactly one package must match: none would leave first() without an element, and several
    // would leave open which one is tested.
    QCOMPARE(packages.size(), 1);
    // CPack's staging tree is not needed any more.
    QVERIFY(QDir(work + QStringLiteral("/_CPack_Packages")).removeRecursively());
    m_package = work + QLatin1Char('/') + packages.first();
    m_root = work + QStringLiteral("/root");
    m_control = work + QStringLiteral("/control");
    // Unpacking with -x needs neither root rights nor the package database, and it runs no
    // maintainer script.
    const installcheck::TResult unpack = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_root});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
    // The -e option extracts the control part, which -x leaves out.
    const installcheck::TResult control = Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), m_package, m_control});
    QVERIFY2(control.exitCode == 0, qPrintable(control.output));
}

QString TestDebianPackage::Field(const QString& name) const
{
    // Run() merges both streams, so if dpkg-deb fails, its error text becomes the value and shows
    // up in the message of control().
    return Run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, name}).output.trimmed();
}

void TestDebianPackage::control_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("holds");
    QTest::newRow("name") << QStringLiteral("Package") << QStringList{QStringLiteral("tavelo")};
    QTest::newRow("version") << QStringLiteral("Version") << QStringList{QStringLiteral("3.1.0.1941")};
    QTest::newRow("section") << QStringLiteral("Section") << QStringList{QStringLiteral("education")};
    // From the binaries: the C library, Qt with its web engine, the pen's and the media's libraries;
    // and the SVG plug-in the style sheets' icons need and the playback engine, which are loaded.
    const QStringList depends{
        QStringLiteral("libc6"),     QStringLiteral("libqt5widgets5"), QStringLiteral("libqt5webenginewidgets5"),
        QStringLiteral("libzmq5"),   QStringLiteral("libmpv2"),        QStringLiteral("libudev1"),
        QStringLiteral("libqt5svg5")};
    // Versions are not listed, since control() accepts a name followed by a version condition.
    QTest::newRow("depends") << QStringLiteral("Depends") << depends;
    // What the program starts or prefers, which it runs without.
    QTest::newRow("recommends") << QStringLiteral("Recommends")
                                << QStringList{QStringLiteral("libreoffice-writer | libreoffice-writer-nogui"),
                                               QStringLiteral("fonts-wqy-microhei"), QStringLiteral("xdg-utils"),
                                               QStringLiteral("pkexec")};
}

void TestDebianPackage::control()
{
    QFETCH(QString, field);
    QFETCH(QStringList, holds);
    const QString value = Field(field);
    // A single value such as the version matches as a whole. In a list, "libc6 (>= 2.31),
    // libudev1" holds "libc6" by the space after it and "libudev1" by its place at the end; an
    // item without a version in the middle is found by its comma.
    for (const QString& part : holds)
        QVERIFY2(value == part || value.contains(part + QLatin1Char(',')) || value.contains(part + QLatin1Char(' '))
                     || value.endsWith(part),
                 qPrintable(field + QStringLiteral(": ") + value + QStringLiteral(" lacks ") + part));
}

void TestDebianPackage::maintainerScripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("postinst") << QStringLiteral("postinst");
    QTest::newRow("postrm") << QStringLiteral("postrm");
}

void TestDebianPackage::maintainerScripts()
{
    QFETCH(QString, script);
    const QString path = m_control + QLatin1Char('/') + script;
    // dpkg runs these scripts as programs, so the executable bit has to survive the packaging.
    QVERIFY(QFileInfo(path).isExecutable());
    // With -n the shell only parses the script. Nothing is executed, so the machine running the
    // test keeps its udev rules and caches.
    QCOMPARE(Run(QStringLiteral("sh"), {QStringLiteral("-n"), path}).exitCode, 0);
    const QString text = TUserFolders::ReadText(path);
    for (const char* step : {"udevadm control --reload-rules", "update-desktop-database -q /usr/share/applications",
                             "gtk-update-icon-cache -q -t -f /usr/share/icons/hicolor"})
        QVERIFY2(text.contains(QLatin1String(step)), step);
    // Each tool only when present: a missing one (or no running udev) never fails the package.
    for (const char* tool : {"udevadm", "update-desktop-database", "gtk-update-icon-cache"})
        QVERIFY2(text.contains(QStringLiteral("command -v %1 >/dev/null").arg(QLatin1String(tool))), tool);
}

void TestDebianPackage::tree_data()
{
    installcheck::AddTreeRows();
}

void TestDebianPackage::tree()
{
    QFETCH(QString, path);
    QFETCH(char, kind);
    // The package installs below /usr, while the table's paths start under the prefix.
    const QString problem = installcheck::CheckEntry(m_root + QStringLiteral("/usr"), path, kind);
    QVERIFY2(problem.isEmpty(), qPrintable(path + QStringLiteral(": ") + problem));
}

void TestDebianPackage::startsFromUnpackedTree()
{
    TUserFolders user(QStringLiteral("user"));
    // Starts through the link in bin, so the relative target is exercised in a folder the package
    // was not built for.
    TTavelo tavelo(user, {}, QProcessEnvironment(), m_root + QStringLiteral("/usr/bin/tavelo"));
    QVERIFY(tavelo.Started());
    QVERIFY(tavelo.WaitUntilUp());
    // /proc lists resolved paths, so the expected folder is resolved too; otherwise a link in the
    // temporary path would make equal files look different.
    const QString folder = QFileInfo(m_root + QStringLiteral("/usr/lib/tavelo")).canonicalFilePath();
    // Shows that the program loads the unpacked library, not one from the build folder or the
    // system.
    QCOMPARE(installcheck::MappedLibrary(tavelo.Pid(), QStringLiteral("libcoretools.so")),
             folder + QStringLiteral("/libcoretools.so"));
    QVERIFY(user.MonthlyText().contains(QStringLiteral("TApplication::LoadResource default.rcc success")));
    // The program must also end properly on request, with exit code 0.
    QCOMPARE(tavelo.Terminate(), 0);
}

void TestDebianPackage::lintian()
{
    const installcheck::TResult result = Run(QStringLiteral("lintian"),
                                             {QStringLiteral("--fail-on"), QStringLiteral("error"), m_package},
                                             QProcessEnvironment::systemEnvironment(), 240000);
    // Checked first, so that a lintian that is missing or timed out (-1000) is not taken for a
    // clean report; the lines below are then searched for errors one by one.
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    for (const QString& line : result.output.split(QLatin1Char('\n')))
        QVERIFY2(!line.startsWith(QLatin1String("E: ")), qPrintable(line));
}

// Creates a QCoreApplication only, so the test process needs no display of its own.
QTEST_GUILESS_MAIN(TestDebianPackage)
#include "TestDebianPackage.moc"
