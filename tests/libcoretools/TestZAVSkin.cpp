/*
 * Tests how a skin name leads to an .rcc file in a folder, whose resources are registered while a
 * style sheet is set for the whole application. This state belongs to the process and to qApp, so
 * the library is created again before each test, and tests that need another folder start it once
 * more themselves. Critical messages are announced just before the call that logs them, one
 * announcement for each message.
 */
#include "libcoretools/TZAVCommonSettings.h"
#include "libcoretools/TZAVSkin.h"
#include "libcoretools/TZAVSkinImpl.h"
#include "libcoretools/TZAVSupport.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

// Skins from .rcc files built for the test (blue.rcc and Red.RCC, each holding skin.txt with its
// own name) applied offscreen; the style-sheet list is compiled into this program.
class TestZAVSkin : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row, which restores the built skin
    // folder after a test that used another one or released the library.
    void init();
    void listOrder();
    void unknownSkin();
    void applyAndSwitch();
    void loadDefault_data();
    void loadDefault();
    void debugListClearsStyleSheet();
    void changedFileOfOtherSkinIsIgnored();
    void vanishedFile();
    void missingFolder();
    void releaseForgetsTheList();

private:
    static void Start(const QString& skinDir);
    static QString SkinText();
    static void IgnoreMissingStyleSheet();
    static QString ExpectedStyle();
};

void TestZAVSkin::Start(const QString& skinDir)
{
    TZAVSupport::Create(MainProgramRecord(QStringLiteral("Tavelo"), skinDir));
}

// Reads through the resource system and so tells which skin is registered, independently of the
// name the library reports.
QString TestZAVSkin::SkinText()
{
    QFile file(QStringLiteral(":/resource/ui/skin.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Applying a skin logs one error for a listed sheet that cannot be opened, so this is called once
// before each apply that should succeed.
void TestZAVSkin::IgnoreMissingStyleSheet()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("open file.*missing\\.qss")));
}

QString TestZAVSkin::ExpectedStyle()
{
    return QStringLiteral("QWidget { color: red; }\nQLabel { margin: 2px; }\n");
}

void TestZAVSkin::init()
{
    Start(QStringLiteral(CORETOOLS_TEST_SKIN_DIR));
}

void TestZAVSkin::listOrder()
{
    // Capitals sort before small letters, so Red precedes blue, and the suffix .RCC counts as well
    // as .rcc. The extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(TZAVSkin::GetSkins(), (QList<QString>{QStringLiteral("Red"), QStringLiteral("blue")}));
}

void TestZAVSkin::unknownSkin()
{
    const QString before = TZAVSkin::GetSkin();
    // A marker sheet: if it is still there afterwards, the failed call has not touched the style.
    qApp->setStyleSheet(QStringLiteral("QWidget {}"));
    QTest::ignoreMessage(QtCriticalMsg, "can't find rcc file :  \"green\"");
    QVERIFY(!TZAVSkin::SetSkin(QStringLiteral("green")));
    QCOMPARE(TZAVSkin::GetSkin(), before);
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QWidget {}"));
}

void TestZAVSkin::applyAndSwitch()
{
    IgnoreMissingStyleSheet();
    QVERIFY(TZAVSkin::SetSkin(QStringLiteral("blue")));
    QCOMPARE(TZAVSkin::GetSkin(), QStringLiteral("blue"));
    QCOMPARE(SkinText(), QStringLiteral("blue"));
    QCOMPARE(qApp->styleSheet(), ExpectedStyle());
    QCOMPARE(TZAVCommonSettings::SkinStyle(), QStringLiteral("blue"));

    IgnoreMissingStyleSheet();
    QVERIFY(TZAVSkin::SetSkin(QStringLiteral("Red")));
    // Both skins hold the same resource path, so blue has to be unregistered or its text could
    // still be found here. The file says "red" in small letters although the skin is called Red.
    QCOMPARE(SkinText(), QStringLiteral("red"));
    IgnoreMissingStyleSheet();
    QVERIFY(TZAVSkin::SetSkin(QStringLiteral("Red"))); // the current one again: registered anew
    QCOMPARE(SkinText(), QStringLiteral("red"));
    QCOMPARE(TZAVCommonSettings::SkinStyle(), QStringLiteral("Red"));
}

void TestZAVSkin::loadDefault_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("applied");
    QTest::newRow("remembered skin present") << "Red"
                                             << "Red";
    // No violet file exists in the folder, so the name passed to LoadDefault is used instead.
    QTest::newRow("remembered skin gone") << "violet"
                                          << "blue";
    QTest::newRow("nothing remembered") << ""
                                        << "blue";
}

void TestZAVSkin::loadDefault()
{
    QFETCH(QString, remembered);
    QFETCH(QString, applied);
    TZAVCommonSettings::SetSkinStyle(remembered);
    IgnoreMissingStyleSheet();
    QVERIFY(TZAVSkin::LoadDefault(QStringLiteral("blue")));
    QCOMPARE(TZAVSkin::GetSkin(), applied);
    QCOMPARE(SkinText(), applied.toLower());
}

void TestZAVSkin::debugListClearsStyleSheet()
{
    qApp->setStyleSheet(QStringLiteral("QWidget {}"));
    TZAVSkin::DebugForQSS(QStringLiteral("ignored"));
    QCOMPARE(qApp->styleSheet(), QString());
}

void TestZAVSkin::changedFileOfOtherSkinIsIgnored()
{
    IgnoreMissingStyleSheet();
    QVERIFY(TZAVSkin::SetSkin(QStringLiteral("blue")));
    qApp->setStyleSheet(QStringLiteral("QWidget {}"));
    // Calls the handler directly, so the test does not depend on file change notifications. Red is
    // not the current skin, so the marker sheet has to stay; the same call for blue.rcc applies
    // the sheets again.
    TZAVSkinImpl::Instance().OnRCCFileChanged(QStringLiteral(CORETOOLS_TEST_SKIN_DIR "/Red.RCC"));
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QWidget {}"));
    IgnoreMissingStyleSheet();
    TZAVSkinImpl::Instance().OnRCCFileChanged(QStringLiteral(CORETOOLS_TEST_SKIN_DIR "/blue.rcc"));
    QCOMPARE(qApp->styleSheet(), ExpectedStyle());
}

void TestZAVSkin::vanishedFile()
{
    // Works on a copy, because the test deletes the file and the built skins are needed by others.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("blue.rcc"));
    QVERIFY(QFile::copy(QStringLiteral(CORETOOLS_TEST_SKIN_DIR "/blue.rcc"), copy));
    Start(dir.path());
    QCOMPARE(TZAVSkin::GetSkins(), QList<QString>{QStringLiteral("blue")});
    // Removed after the list was taken, so SetSkin knows the name but finds no file behind it.
    QVERIFY(QFile::remove(copy));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("is inexistence$")));
    QVERIFY(!TZAVSkin::SetSkin(QStringLiteral("blue")));
}

void TestZAVSkin::missingFolder()
{
    QTest::ignoreMessage(QtCriticalMsg, "skin dir is not exists, dir:  \" \"");
    Start(QStringLiteral(" "));
    QVERIFY(TZAVSkin::GetSkins().isEmpty());
}

void TestZAVSkin::releaseForgetsTheList()
{
    IgnoreMissingStyleSheet();
    QVERIFY(TZAVSkin::SetSkin(QStringLiteral("blue")));
    TZAVSupport::Release();
    QVERIFY(TZAVSkin::GetSkins().isEmpty());
    QCOMPARE(TZAVSkin::GetSkin(), QString());
    // The release drops the list and the current name but leaves the look alone: sheet and
    // resources stay in force. Only a new SetSkin fails, as the name is no longer known.
    QCOMPARE(qApp->styleSheet(), ExpectedStyle());
    QCOMPARE(SkinText(), QStringLiteral("blue"));
    QTest::ignoreMessage(QtCriticalMsg, "can't find rcc file :  \"blue\"");
    QVERIFY(!TZAVSkin::SetSkin(QStringLiteral("blue")));
}

// Style sheets need a QApplication, which the guiless main does not create.
QTEST_MAIN(TestZAVSkin)
#include "TestZAVSkin.moc"
