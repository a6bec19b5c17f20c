/*
 * Tests the gate in front of a downloaded installer: which files may run, which command line runs
 * them, and that both conditions must hold before anything starts. One temporary tree is built
 * first and shared by the later slots: a version folder holding the installer, a file with the
 * same bytes beside that folder, and a link inside the folder that leads out to it. Table rows
 * drive Check and LaunchCommand as plain functions, and the last slot then runs Start for real
 * with a small shell script as the launcher.
 */
#include "app/TUpdateInstaller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestUpdateInstaller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void check_data();
    void check();
    void launchCommand_data();
    void launchCommand();
    void startsOnlyThroughLauncher();

private:
    QString WriteFile(const QString& path, const QByteArray& data);
    QTemporaryDir m_root;
    QString m_versionDir;
    QString m_installer;
    QString m_md5;
};

// The MD5 is taken from the bytes in memory, not read back from disk. It has 32 hex digits even
// for empty data, so an empty result can only mean a failed open or a short write.
QString TestUpdateInstaller::WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

void TestUpdateInstaller::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_versionDir = m_root.path() + QStringLiteral("/version");
    QVERIFY(QDir().mkpath(m_versionDir));
    m_installer = m_versionDir + QStringLiteral("/setup-3.2.bin");
    m_md5 = WriteFile(m_installer, "installer bytes");
    QVERIFY(!m_md5.isEmpty());
    // The bytes equal the installer's, so m_md5 fits this file too, and the rows that point at it
    // are refused for where it lies and not for its content.
    QVERIFY(!WriteFile(m_root.path() + QStringLiteral("/outside.bin"), "installer bytes").isEmpty());
    QVERIFY(QFile::link(m_root.path() + QStringLiteral("/outside.bin"), m_versionDir + QStringLiteral("/link.bin")));
}

void TestUpdateInstaller::check_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("verified") << m_installer << m_md5 << true;
    QTest::newRow("md5 with dashes") << m_installer << m_md5.left(8) + QStringLiteral("-") + m_md5.mid(8) << true;
    QTest::newRow("never verified") << m_installer << QString() << false;
    QTest::newRow("changed") << m_installer << QString(32, QLatin1Char('0')) << false;
    QTest::newRow("outside") << m_root.path() + QStringLiteral("/outside.bin") << m_md5 << false;
    // The text of this path begins with the version folder, so comparing prefixes would let it
    // pass. Only the resolved path shows that it lies outside, and the same goes for the link in
    // the next row.
    QTest::newRow("climbs out") << m_versionDir + QStringLiteral("/../outside.bin") << m_md5 << false;
    QTest::newRow("link out") << m_versionDir + QStringLiteral("/link.bin") << m_md5 << false;
    QTest::newRow("missing") << m_versionDir + QStringLiteral("/gone.bin") << m_md5 << false;
    QTest::newRow("the folder") << m_versionDir << m_md5 << false;
}

void TestUpdateInstaller::check()
{
    QFETCH(QString, path);
    QFETCH(QString, md5);
    QFETCH(bool, allowed);
    const TUpdateInstaller::TRequest request{path, md5, m_versionDir, QString()};
    QCOMPARE(TUpdateInstaller::Check(request).isEmpty(), allowed);
    // Without a version folder even the row that is otherwise allowed has to be refused.
    const TUpdateInstaller::TRequest noFolder{path, md5, QString(), QString()};
    QVERIFY(!TUpdateInstaller::Check(noFolder).isEmpty());
}

void TestUpdateInstaller::launchCommand_data()
{
    QTest::addColumn<QString>("launcher");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("command");
    // The space and the semicolon would split this name in a shell. The rows expect it back as one
    // list element, so the command is a program with arguments and not a shell line.
    const QString path = QStringLiteral("/v/set up;rm -rf ~.bin");
    const QString deb = QStringLiteral("/v/tavelo 3.2;rm -rf ~_amd64.deb");
    const QStringList apt{QStringLiteral("pkexec"), QStringLiteral("apt-get"), QStringLiteral("install"),
                          QStringLiteral("-y")};
    QTest::newRow("none") << QString() << path << QStringList();
    QTest::newRow("blank") << QStringLiteral("   ") << path << QStringList();
    QTest::newRow("program") << QStringLiteral("pkexec") << path << QStringList{QStringLiteral("pkexec"), path};
    // Quotes group words and are then dropped: this launcher gives three words, and the file
    // follows as the fourth.
    QTest::newRow("quoted words") << QStringLiteral("\"/opt/my tools/run\" --as root") << path
                                  << QStringList{QStringLiteral("/opt/my tools/run"), QStringLiteral("--as"),
                                                 QStringLiteral("root"), path};
    QTest::newRow("package, none set") << QString() << deb << apt + QStringList{deb};
    QTest::newRow("package, blank") << QStringLiteral(" ") << deb << apt + QStringList{deb};
    QTest::newRow("package, upper case") << QString() << QStringLiteral("/v/T.DEB")
                                         << apt + QStringList{QStringLiteral("/v/T.DEB")};
    QTest::newRow("package, launcher set")
        << QStringLiteral("gdebi-gtk") << deb << QStringList{QStringLiteral("gdebi-gtk"), deb};
    // An absolute path starts with a slash, so apt-get cannot take it for an option. A relative
    // name such as the one in the next row could be read as one, so both give no command.
    QTest::newRow("package, relative") << QString() << QStringLiteral("v/t.deb") << QStringList();
    QTest::newRow("package as option") << QString() << QStringLiteral("-o=x.deb") << QStringList();
    QTest::newRow("not a package") << QString() << QStringLiteral("/v/t.deb.exe") << QStringList();
    QTest::newRow("bare suffix") << QString() << QStringLiteral("/v/deb") << QStringList();
}

void TestUpdateInstaller::launchCommand()
{
    QFETCH(QString, launcher);
    QFETCH(QString, file);
    QFETCH(QStringList, command);
    QCOMPARE(TUpdateInstaller::LaunchCommand(launcher, file), command);
}

void TestUpdateInstaller::startsOnlyThroughLauncher()
{
    const QString marker = m_root.path() + QStringLiteral("/started");
    TUpdateInstaller::TRequest request{m_installer, m_md5, m_versionDir, QString()};
    // The file passes the check, but it is no package and no launcher is set, so there is no
    // command to run.
    QVERIFY(!TUpdateInstaller::Start(request));
    const QString script = m_root.path() + QStringLiteral("/my launcher.sh");
    // The script writes its second argument into the file named by its first. The launcher text
    // supplies the marker as $1, and the installer path added at the end arrives as $2.
    QVERIFY(!WriteFile(script, "#!/bin/sh\nprintf %s \"$2\" > \"$1\"\n").isEmpty());
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The quotes keep the script's name, which has a space, in one piece. Both values go in
    // through one arg call, so a percent sign in the first path is not taken for a placeholder.
    request.launcher = QStringLiteral("\"%1\" \"%2\"").arg(script, marker);
    request.expectedMd5 = QString(32, QLatin1Char('f'));
    QVERIFY(!TUpdateInstaller::Start(request));
    request.expectedMd5 = m_md5;
    QVERIFY(TUpdateInstaller::Start(request));
    // The script runs as a process of its own, and the shell creates the marker empty before
    // printf fills it. Waiting for the full size, counted in UTF-8 bytes, avoids reading it half
    // written.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(marker).size(),
                              qint64(QFileInfo(m_installer).canonicalFilePath().toUtf8().size()), 10000);
    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QFileInfo(m_installer).canonicalFilePath());
}

QTEST_GUILESS_MAIN(TestUpdateInstaller)
#include "TestUpdateInstaller.moc"
