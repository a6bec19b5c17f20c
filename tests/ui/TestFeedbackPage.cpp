// The feedback page in the real main window, offscreen, posting to the feedback stand-in:
// what goes out, the picture checks, the replies, a pending submission and the log.
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "tests/library/TAccountRig.h"
#include "tests/library/TLibraryTestFiles.h"
#include "tests/support/TDialogDriver.h"
#include "ui/TCenterWidget.h"
#include "ui/TFeedbackWidget.h"
#include "ui/TMainWindow.h"
#include "widgets/TTextEdit.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Used to pick the submissions out of the recorded requests.
const char kPath[] = "/feedback/feedback/clientdata";
#ifdef TAVELO_CLOSE_RUNS
// The AddressSanitizer copy closes the window under a pending submission again and again.
constexpr int kCloseRuns = TAVELO_CLOSE_RUNS;
#else
// Without the macro, closeWhilePendingEndsCleanly makes a single round.
constexpr int kCloseRuns = 1;
#endif

QByteArray Image(const char* format, int padTo = 0)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    // Zero bytes after the end of the image bring the file to an exact size while the picture can
    // still be read. A padTo that is not above the encoded size changes nothing.
    if (padTo > bytes.size())
        bytes.append(QByteArray(padTo - bytes.size(), '\0'));
    return bytes;
}

// The file dialog answered with a full path, which may hold characters no one can type.
void Choose(TDialogDriver& driver, const QString& path)
{
    // Registered before the click that opens the dialog, because the click does not return until
    // the dialog has closed.
    driver.Expect(QStringLiteral("QFileDialog"), [path](TDialogDriver& d) {
        auto* dialog = qobject_cast<QFileDialog*>(d.Dialog());
        if (!dialog)
            return d.Fail(QStringLiteral("no file dialog"));
        dialog->selectFile(path);
        // accept() is protected in QFileDialog, but as a slot it can be called by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

void ExpectBubble(TDialogDriver& driver, const QString& text)
{
    driver.Expect(QStringLiteral("TBubbleDialog"), [text](TDialogDriver& d) {
        // A wrong text is noted with what the bubble did say, and the bubble is closed all the
        // same, so the test fails without hanging on it.
        if (!d.Texts().contains(text))
            d.Fail(QStringLiteral("bubble: ") + d.Texts().join(QLatin1Char('|')));
        d.Close();
    });
}
} // namespace

// Each case gets its own window, picture folder and reset server, while the managers live on from
// the first case to cleanupTestCase.
class TestFeedbackPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void contentAndPictureReachServer();
    void checksKeepInput_data();
    void checksKeepInput();
    void pictures_data();
    void pictures();
    void replies_data();
    void replies();
    void secondClickWhilePendingSendsNothing();
    void closeWhilePendingEndsCleanly();

private:
    TFeedbackWidget* OpenPage();
    void Fill(TFeedbackWidget* page, const QString& text, int contactType, const QString& contact);
    QString Write(const QString& name, const QByteArray& bytes);
    QJsonObject LastChecks(int expectedCount);

    TAccountRig m_rig;
    std::unique_ptr<TMainWindow> m_window;
    // Replaced in init(), which deletes the folder of the case before together with its pictures.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFeedbackPage::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    // Started before any form is sent, so the checks for phone number, mail address and text see
    // the log of every submission.
    TLibraryTestFiles::CaptureLog();
    QVERIFY(m_rig.Start());
    // The cases compare English texts.
    TCommonApp::Instance()->InitLanguages(QStringLiteral("en"));
}

void TestFeedbackPage::cleanupTestCase()
{
    // The window goes before the managers that its pages use, and the request manager goes last.
    m_window.reset();
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    THttpRequestManager::Shutdown();
}

void TestFeedbackPage::init()
{
    // The expected numbers of requests start from 0 in each case, so nothing may be left from the
    // one before.
    QVERIFY(m_rig.Reset());
    m_dir = std::make_unique<QTemporaryDir>();
    m_window = std::make_unique<TMainWindow>();
    m_window->resize(1220, 732);
}

void TestFeedbackPage::cleanup()
{
    m_window.reset();
}

TFeedbackWidget* TestFeedbackPage::OpenPage()
{
    m_window->show();
    // Visiting the license page first gives the feedback page a previous page, to which the window
    // returns after a successful submission.
    m_window->OnUrlReceived(QUrl(QStringLiteral("tavelo://license")));
    m_window->OnUrlReceived(QUrl(QStringLiteral("tavelo://feedback")));
    auto* page = qobject_cast<TFeedbackWidget*>(m_window->CenterWidget()->currentWidget());
    if (!page || !QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    return page;
}

void TestFeedbackPage::Fill(TFeedbackWidget* page, const QString& text, int contactType, const QString& contact)
{
    page->TextEdit()->setPlainText(text);
    // Index 0 is the phone number and 1 the mail address. The type is chosen before the contact is
    // typed, so the field is already set up for it.
    page->ContactTypeBox()->setCurrentIndex(contactType);
    page->ContactEdit()->clear();
    // Typed key by key, as a user would, so the field's own input limits apply; setText() would go
    // past them.
    QTest::keyClicks(page->ContactEdit(), contact);
}

QString TestFeedbackPage::Write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // An empty array is written as well, with 0 of 0 bytes, so the empty picture gets a valid
    // path. An empty path means that the file could not be written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QJsonObject TestFeedbackPage::LastChecks(int expectedCount)
{
    const QJsonArray requests = m_rig.Requests(QLatin1String(kPath));
    // With another number of requests the result holds only that number. The caller's check for
    // two parts then fails, as there are none.
    if (requests.size() != expectedCount)
        return QJsonObject{{QStringLiteral("count"), requests.size()}};
    return TAccountRig::Checks(requests.last().toObject());
}

void TestFeedbackPage::contentAndPictureReachServer()
{
    TFeedbackWidget* page = OpenPage();
    QVERIFY(page);
    const QByteArray chosen = Image("PNG");
    // The doubled backslash is a single one in the name, a character that a file name may hold on
    // Unix systems. It must go out as "scan_x.png", while the page keeps the real path.
    const QString path = Write(QStringLiteral("scan\\x.png"), chosen);
    QVERIFY(!path.isEmpty());
    TDialogDriver driver;
    Choose(driver, path);
    QTest::mouseClick(page->SetImageButton(), Qt::LeftButton);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(page->PicturePath(), path);
    QVERIFY(page->PreviewLabel() && page->PreviewLabel()->isVisible());
    QCOMPARE(page->PictureFolder(), m_dir->path());
    // Replaced after the check: the checked bytes still go out.
    QVERIFY(!Write(QStringLiteral("scan\\x.png"), Image("JPEG")).isEmpty());

    const QString text = QStringLiteral("  the pen stops after a page\n");
    Fill(page, text, 0, QStringLiteral("13812345678"));
    page->TypeGroup()->button(1)->click();
    QTest::mouseClick(page->SubmitButton(), Qt::LeftButton);
    TDialogDriver prompt;
    // Registered after the click is early enough: the dialog comes with the reply, and that
    // arrives only once WaitDone lets events run.
    prompt.Expect(QStringLiteral("TMessageDialog"), [](TDialogDriver& d) { d.Key(Qt::Key_Return); });
    QVERIFY2(prompt.WaitDone(), qPrintable(prompt.Failure()));

    const QJsonObject checks = LastChecks(1);
    const QJsonArray parts = checks.value(QStringLiteral("parts")).toArray();
    QCOMPARE(parts.size(), 2);
    const QJsonObject first = parts.at(0).toObject().value(QStringLiteral("headers")).toObject();
    const QJsonObject second = parts.at(1).toObject();
    QCOMPARE(first.value(QStringLiteral("content-disposition")).toString(),
             QStringLiteral("form-data; name=\"content\""));
    // The stand-in records the header as its parser folds it.
    QCOMPARE(second.value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-disposition")).toString(),
             QStringLiteral("form-data; name=\"file\"; filename=\"scan_x.png\""));
    QCOMPARE(second.value(QStringLiteral("filename")).toString(), QStringLiteral("scan_x.png"));
    // The sum is that of the PNG first chosen. Reading the file again at the submission would send
    // the JPEG that replaced it.
    QCOMPARE(second.value(QStringLiteral("md5")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(chosen, QCryptographicHash::Md5).toHex()));
    const QJsonObject content = checks.value(QStringLiteral("content")).toObject();
    // The default of -1 tells a missing number from a real 0, which matters for "os" below.
    QCOMPARE(content.value(QStringLiteral("source")).toInt(-1), 5);
    QCOMPARE(content.value(QStringLiteral("os")).toInt(-1), 0);
    QCOMPARE(content.value(QStringLiteral("version")).toString(), QStringLiteral("3.1.0.1941"));
    QVERIFY(!content.value(QStringLiteral("osstring")).toString().isEmpty());
    // Leading spaces and the final line break go out as typed. White space counts only for the
    // question whether there is any text.
    QCOMPARE(content.value(QStringLiteral("string")).toString(), text);
    QCOMPARE(content.value(QStringLiteral("phone")).toString(), QStringLiteral("13812345678"));
    // Only the chosen kind of contact is filled in; with a phone number the mail address stays
    // empty.
    QCOMPARE(content.value(QStringLiteral("mail")).toString(), QString());
    QCOMPARE(content.value(QStringLiteral("type")).toString(), QStringLiteral("Program error"));
    const QSize screen = page->screen()->size();
    QCOMPARE(content.value(QStringLiteral("resolution")).toString(),
             QStringLiteral("%1*%2").arg(screen.width()).arg(screen.height()));
    const double gib = content.value(QStringLiteral("disksize")).toString().toDouble();
    // The size is in units of 2^30 bytes. Free space changes while the test runs, so a difference
    // below one unit is allowed.
    QVERIFY(qAbs(gib - QStorageInfo(QDir::rootPath()).bytesAvailable() / double(1 << 30)) < 1.0);
    // Compact, in the object's key order.
    const QString written = checks.value(QStringLiteral("contentText")).toString();
    // QJsonObject keeps its keys sorted, which puts "cptbrand" before "disksize". The missing
    // spaces show the compact form.
    QVERIFY2(written.startsWith(QStringLiteral("{\"cptbrand\":\"\",\"disksize\":")), qPrintable(written));
    // What the user wrote and the contact must not reach the log.
    QCOMPARE(TLibraryTestFiles::LogLines(QStringLiteral("13812345678")), 0);
    QCOMPARE(TLibraryTestFiles::LogLines(QStringLiteral("the pen stops")), 0);
}

void TestFeedbackPage::checksKeepInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("contactType");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("contentError");
    QTest::addColumn<QString>("contactError");
    const QString ok = QStringLiteral("fine");
    QTest::newRow("no text") << QString() << 0 << QStringLiteral("13812345678")
                             << QStringLiteral("Please enter your feedback") << QString();
    // The contact is empty too, yet only the text is complained about: the contact is checked once
    // the text has passed.
    QTest::newRow("white space") << QStringLiteral(" \n\t") << 0 << QString()
                                 << QStringLiteral("Please enter your feedback") << QString();
    QTest::newRow("no phone") << ok << 0 << QString() << QString() << QStringLiteral("Cellhone No can't be empty");
    QTest::newRow("no mail") << ok << 1 << QString() << QString() << QStringLiteral("Email can't be empty");
    // A phone number needs 11 digits and a leading 1; this row breaks the first rule and the next
    // row the second.
    QTest::newRow("phone of 10") << ok << 0 << QStringLiteral("1381234567") << QString()
                                 << QStringLiteral("Invalid phone number");
    QTest::newRow("phone not 1") << ok << 0 << QStringLiteral("23812345678") << QString()
                                 << QStringLiteral("Invalid phone number");
    QTest::newRow("mail without dot") << ok << 1 << QStringLiteral("bob@example") << QString()
                                      << QStringLiteral("Invalid email address");
    QTest::newRow("mail as phone") << ok << 1 << QStringLiteral("13812345678") << QString()
                                   << QStringLiteral("Invalid email address");
}

void TestFeedbackPage::checksKeepInput()
{
    QFETCH(QString, text);
    QFETCH(int, contactType);
    QFETCH(QString, contact);
    QFETCH(QString, contentError);
    QFETCH(QString, contactError);
    TFeedbackWidget* page = OpenPage();
    QVERIFY(page);
    Fill(page, text, contactType, contact);
    QTest::mouseClick(page->SubmitButton(), Qt::LeftButton);
    QCOMPARE(page->ContentErrorLabel()->text(), contentError);
    QCOMPARE(page->ContactErrorLabel()->text(), contactError);
    // A refused form keeps what was entered, starts no submission and sends nothing.
    QCOMPARE(page->TextEdit()->toPlainText(), text);
    QCOMPARE(page->ContactEdit()->text(), contact);
    QVERIFY(!page->Pending());
    QCOMPARE(m_rig.Requests(QLatin1String(kPath)).size(), 0);
}

void TestFeedbackPage::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("failure");
    const QString invalid = QStringLiteral("Invalid image");
    // The content need not match the suffix, as long as both are of an accepted kind.
    QTest::newRow("jpeg named png") << QStringLiteral("a.png") << Image("JPEG") << QString();
    QTest::newRow("upper-case suffix") << QStringLiteral("b.JPG") << Image("JPEG") << QString();
    // Here the suffix alone is the reason, since the content is a good PNG. The next row is the
    // reverse, a GIF behind an accepted suffix.
    QTest::newRow("gif suffix") << QStringLiteral("c.gif") << Image("PNG") << invalid;
    // The length is given because the data holds zero bytes, at which a plain string would end.
    QTest::newRow("gif in jpg") << QStringLiteral("d.jpg") << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)
                                << invalid;
    // 2097152 is 2 * 1024 * 1024: exactly 2 MiB is accepted, and one byte more is refused with a
    // message of its own.
    QTest::newRow("2 MiB") << QStringLiteral("e.jpg") << Image("JPEG", 2097152) << QString();
    QTest::newRow("2 MiB and 1") << QStringLiteral("f.jpg") << Image("JPEG", 2097153)
                                 << QStringLiteral("Image size cannot be lager than 2MB");
    QTest::newRow("empty") << QStringLiteral("g.png") << QByteArray() << invalid;
    // The first eight bytes are the PNG signature and the rest is no image data, so a look at the
    // signature alone would let it pass.
    QTest::newRow("not an image") << QStringLiteral("h.png") << QByteArray("\x89PNG\r\n\x1a\nbroken", 14) << invalid;
}

void TestFeedbackPage::pictures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);
    TFeedbackWidget* page = OpenPage();
    QVERIFY(page);
    const QString path = Write(name, bytes);
    QVERIFY(!path.isEmpty());
    TDialogDriver driver;
    Choose(driver, path);
    // A driver of its own: the bubble may take the place the file dialog had.
    TDialogDriver bubble;
    // An accepted picture brings no bubble, so this driver then has nothing to wait for.
    if (!failure.isEmpty())
        ExpectBubble(bubble, failure);
    QTest::mouseClick(page->SetImageButton(), Qt::LeftButton);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QVERIFY2(bubble.WaitDone(), qPrintable(bubble.Failure()));
    QCOMPARE(page->PicturePath(), failure.isEmpty() ? path : QString());
    // The label may not exist before a picture was accepted, so it is tested before it is asked.
    QCOMPARE(page->PreviewLabel() && page->PreviewLabel()->isVisible(), failure.isEmpty());
    if (!failure.isEmpty())
        return;
    // The mask shows over the preview and removes the picture.
    QEvent enter(QEvent::Enter);
    // No real mouse moves over the offscreen window, so the event is sent directly.
    QApplication::sendEvent(page->PreviewLabel(), &enter);
    QVERIFY(page->MaskWidget()->isVisible());
    QTest::mouseClick(page->MaskWidget(), Qt::LeftButton);
    QVERIFY(page->PicturePath().isEmpty());
    QVERIFY(!page->PreviewLabel()->isVisible());
}

void TestFeedbackPage::replies_data()
{
    QTest::addColumn<QByteArray>("rule");
    // A part of a JSON object, which replies() completes with the path in front and the closing
    // brace behind.
    QTest::addColumn<bool>("taken");
    QTest::newRow("status 0") << QByteArray(R"("body": {"status": 0})") << true;
    // A JSON reply without a status counts as success, and a status other than 0 does not.
    QTest::newRow("no status") << QByteArray(R"("body": {})") << true;
    QTest::newRow("status 1") << QByteArray(R"("body": {"status": 1})") << false;
    QTest::newRow("html 200") << QByteArray(R"("mode": "nonjson")") << false;
    // The HTTP status decides before the body: a 500 fails although its body reports 0.
    QTest::newRow("500 with status 0") << QByteArray(R"("status": 500, "body": {"status": 0})") << false;
    QTest::newRow("drop") << QByteArray(R"("mode": "drop")") << false;
}

void TestFeedbackPage::replies()
{
    QFETCH(QByteArray, rule);
    QFETCH(bool, taken);
    // For the first row this gives {"path": "/feedback/feedback/clientdata", "body": {"status":
    // 0}}.
    QVERIFY(m_rig.Fake().AddRule(QByteArray(R"({"path": "/feedback/feedback/clientdata", )") + rule + '}'));
    TFeedbackWidget* page = OpenPage();
    QVERIFY(page);
    const QString path = Write(QStringLiteral("p.png"), Image("PNG"));
    TDialogDriver driver;
    Choose(driver, path);
    QTest::mouseClick(page->SetImageButton(), Qt::LeftButton);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    Fill(page, QStringLiteral("hello"), 1, QStringLiteral("a.b@mail.example.com"));
    page->TypeGroup()->button(2)->click();
    // The expectation stands before the click on submit, so the driver is ready whenever the reply
    // comes.
    if (taken)
        driver.Expect(QStringLiteral("TMessageDialog"), [](TDialogDriver& d) {
            if (!d.Texts().contains(
                    QStringLiteral("Submit success,we will take care of your feedback as soon as possible")))
                d.Fail(d.Texts().join(QLatin1Char('|')));
            d.Key(Qt::Key_Return);
        });
    else
        ExpectBubble(driver, QStringLiteral("Submit fail"));
    QTest::mouseClick(page->SubmitButton(), Qt::LeftButton);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QVERIFY(!page->Pending());
    // Success clears text, contact and picture. After a failure all three stay, so the user can
    // send them again.
    QCOMPARE(page->TextEdit()->toPlainText().isEmpty(), taken);
    QCOMPARE(page->ContactEdit()->text().isEmpty(), taken);
    QCOMPARE(page->PicturePath().isEmpty(), taken);
    // Types stay as chosen; after success the host is back on the previous page.
    QCOMPARE(page->ContactTypeBox()->currentIndex(), 1);
    QCOMPARE(page->TypeGroup()->checkedId(), 2);
    QCOMPARE(m_window->CenterWidget()->currentWidget() == page, !taken);
    // A dropped connection may be tried again by the network layer; each carries the form.
    const QJsonArray requests = m_rig.Requests(QLatin1String(kPath));
    // Because of such repeats the number of requests is left open, and the last one is examined.
    QVERIFY(!requests.isEmpty());
    QCOMPARE(TAccountRig::Checks(requests.last().toObject())
                 .value(QStringLiteral("content"))
                 .toObject()
                 .value(QStringLiteral("mail"))
                 .toString(),
             QStringLiteral("a.b@mail.example.com"));
    QCOMPARE(TLibraryTestFiles::LogLines(QStringLiteral("a.b@mail.example.com")), 0);
}

void TestFeedbackPage::secondClickWhilePendingSendsNothing()
{
    // The delay keeps the first submission pending while the second click and its bubble are dealt
    // with.
    QVERIFY(m_rig.Fake().AddRule(R"({"path": "/feedback/feedback/clientdata", "delayMs": 1500})"));
    TFeedbackWidget* page = OpenPage();
    QVERIFY(page);
    Fill(page, QStringLiteral("twice"), 0, QStringLiteral("13812345678"));
    QTest::mouseClick(page->SubmitButton(), Qt::LeftButton);
    // The page is pending as soon as the click returns, before any reply, which is what stops the
    // second click.
    QVERIFY(page->Pending());
    TDialogDriver driver;
    ExpectBubble(driver, QStringLiteral("Submitting,please wait"));
    QTest::mouseClick(page->SubmitButton(), Qt::LeftButton);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    // The answer to the first click still arrives and shows its dialog, so the refused second
    // click did not disturb it.
    driver.Expect(QStringLiteral("TMessageDialog"), [](TDialogDriver& d) { d.Key(Qt::Key_Return); });
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(m_rig.Requests(QLatin1String(kPath)).size(), 1);
}

void TestFeedbackPage::closeWhilePendingEndsCleanly()
{
    for (int run = 0; run < kCloseRuns; ++run) {
        // The rule serves one request, so each round adds its own.
        QVERIFY(m_rig.Fake().AddRule(R"({"path": "/feedback/feedback/clientdata", "delayMs": 300, "times": 1})"));
        TFeedbackWidget* page = OpenPage();
        QVERIFY(page);
        Fill(page, QStringLiteral("closing"), 0, QStringLiteral("13812345678"));
        const QString path = Write(QStringLiteral("c.png"), Image("PNG"));
        TDialogDriver driver;
        Choose(driver, path);
        QTest::mouseClick(page->SetImageButton(), Qt::LeftButton);
        QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
        QTest::mouseClick(page->SubmitButton(), Qt::LeftButton);
        QVERIFY(page->Pending());
        // Made before the window goes, so that the end of the request cannot be missed.
        QSignalSpy finished(THttpRequestManager::Instance(), &THttpRequestManager::Finished);
        // The page is destroyed here with its submission still on the way.
        m_window.reset();
        // The reply comes for a page that is gone; nothing may touch it.
        // The reply for the gone page names no requester; other requesters may be gone too, so
        // the pointers are only read, never cast.
        const auto answered = [&finished] {
            for (const QList<QVariant>& call : qAsConst(finished))
                if (!*static_cast<QObject* const*>(call.at(0).constData())
                    && call.at(1).toString().endsWith(QLatin1String("/clientdata")))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 5000);
        // Objects given to deleteLater() are destroyed now, so an error in their destruction shows
        // in this round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The server is reset only in init(), so the requests add up over the rounds: one after
        // the first, two after the second.
        QCOMPARE(m_rig.Requests(QLatin1String(kPath)).size(), run + 1);
        // The next round needs a window again, sized as in init().
        m_window = std::make_unique<TMainWindow>();
        m_window->resize(1220, 732);
    }
}

QTEST_MAIN(TestFeedbackPage)
#include "TestFeedbackPage.moc"
