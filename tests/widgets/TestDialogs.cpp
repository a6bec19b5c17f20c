/*
 * Checks the base dialog and the message box built on it: which result each key, button or outside
 * close gives, how dialogs close one another, when the mask signals are sent, and how buttons,
 * text and sizes come out. Modal runs block, so a test queues a lambda with a zero timer, lets it
 * act inside the run and compares the stored findings afterwards. Data-driven tests take button
 * sets as bit sums and results as plain numbers. The font substitution is installed before the
 * first test because the text box sizes depend on it.
 */
#include "app/TAppFont.h"
#include "app/TSignalBridgeManager.h"
#include "tests/widgets/TMarkingTranslator.h"
#include "widgets/TDialog.h"
#include "widgets/TMessageDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

namespace {
// Runs act inside the dialog's modal run; answers ShowResult.
int RunWith(TDialog& dialog, const std::function<void()>& act)
{
    // The timer has to be queued before ShowResult, which returns only when the dialog ends. It
    // fires once the modal event loop runs, so act sees the dialog open. act must also bring about
    // the end of the dialog, or the call never returns.
    QTimer::singleShot(0, &dialog, act);
    return dialog.ShowResult();
}

// Compares the whole text, so a translated or renamed button is found only under its new text.
// Returns null when no button matches, which the translation test uses as its check.
QPushButton* ButtonByText(QWidget* dialog, const QString& text)
{
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Turns an action name from a data row into input. A name that is none of the fixed ones is taken
// as a button's text, so such a row must name a button that its button set really contains.
void Perform(TDialog& dialog, const QString& action)
{
    if (action == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (action == QLatin1String("return"))
        QTest::keyClick(&dialog, Qt::Key_Return);
    else if (action == QLatin1String("shift+return"))
        QTest::keyClick(&dialog, Qt::Key_Return, Qt::ShiftModifier);
    else if (action == QLatin1String("keypad enter"))
        QTest::keyClick(&dialog, Qt::Key_Enter, Qt::KeypadModifier);
    else if (action == QLatin1String("outside close"))
        dialog.close();
    else if (action == QLatin1String("click close"))
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("CloseButton")), Qt::LeftButton);
    else
        QTest::mouseClick(ButtonByText(&dialog, action), Qt::LeftButton);
}
}

// QtTest runs the private slots in the order declared here. initTestCase runs once before them,
// and a slot ending in _data is not a test but supplies the rows for the slot of the same name.
class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keysAndButtonsGiveResults_data();
    void keysAndButtonsGiveResults();
    void baseDialogGivesEnterNoMeaning();
    void firstOutcomeSticks();
    void newerDialogClosesOlder();
    void maskFollowsShowAndHide();
    void widgetTree_data();
    void widgetTree();
    void messageIsCentredPlainText();
    void textViewSizeStaysInBounds();
    void textIsMeasuredInTheProgramsFace();
    void setButtonTextOnlyRenamesPresentButtons();
    void shortcutsRunOkOnlyBoxes_data();
    void shortcutsRunOkOnlyBoxes();
    void textsUseTheMessageDialogContext();
};

// Text is measured in the face the program shows it in.
void TestDialogs::initTestCase()
{
    TAppFont::InstallSubstitutions();
}

// Button sets are sums of bits: 1 is close, 2 ok, 4 cancel, and 8 with 16 gives yes and no, so 25
// = 1 + 8 + 16 is close, yes and no. Results are 3 closed, 4 ok, 5 cancel, 6 yes and 7 no.
void TestDialogs::keysAndButtonsGiveResults_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("endsTheDialog");
    // A row that does not end the dialog is then closed from outside, which gives 3.
    QTest::newRow("ok: click") << 2 << "ok" << 4 << true;
    QTest::newRow("ok: return") << 2 << "return" << 4 << true;
    QTest::newRow("ok: keypad enter") << 2 << "keypad enter" << 4 << true;
    // Return counts only without Shift, while the keypad modifier in the row above does no harm.
    QTest::newRow("ok: shift+return") << 2 << "shift+return" << 3 << false;
    QTest::newRow("ok: escape without close bit") << 2 << "escape" << 3 << false;
    QTest::newRow("ok: outside close") << 2 << "outside close" << 3 << true;
    QTest::newRow("ok+cancel: cancel") << 6 << "cancel" << 5 << true;
    QTest::newRow("ok+cancel: return") << 6 << "return" << 4 << true;
    QTest::newRow("close+ok+cancel: escape") << 7 << "escape" << 3 << true;
    QTest::newRow("close+ok+cancel: close button") << 7 << "click close" << 3 << true;
    QTest::newRow("close+yes+no: return") << 25 << "return" << 6 << true;
    QTest::newRow("close+yes+no: yes") << 25 << "yes" << 6 << true;
    QTest::newRow("close+yes+no: no") << 25 << "no" << 7 << true;
    QTest::newRow("close+yes+no: escape") << 25 << "escape" << 3 << true;
    // 24 is the set of the rows above without the close bit, and that alone takes away the effect
    // of Escape. The 3 comes from the close that follows.
    QTest::newRow("yes+no: escape") << 24 << "escape" << 3 << false;
    // Return stands for ok or yes; with neither present it does not fall back to cancel.
    QTest::newRow("cancel only: return") << 4 << "return" << 3 << false;
}

void TestDialogs::keysAndButtonsGiveResults()
{
    QFETCH(int, buttons);
    QFETCH(QString, action);
    QFETCH(int, expected);
    QFETCH(bool, endsTheDialog);
    TMessageDialog dialog(QStringLiteral("Delete the goods?"), QStringLiteral("Title"), nullptr, buttons);
    bool ended = false;
    const int result = RunWith(dialog, [&] {
        Perform(dialog, action);
        // Read before the fallback close, which would otherwise make every row look as if its
        // action had ended the dialog. The fallback itself is needed for the run to return.
        ended = !dialog.isVisible();
        if (!ended)
            dialog.close();
    });
    QCOMPARE(ended, endsTheDialog);
    QCOMPARE(result, expected);
    QCOMPARE(dialog.GetResult(), expected);
}

void TestDialogs::baseDialogGivesEnterNoMeaning()
{
    TDialog dialog(QStringLiteral("Title"), false);
    auto* button = new QPushButton(QStringLiteral("Default"));
    // A default button wired to accept is what a plain QDialog would click on Return, and Escape
    // would reject it. Staying open through both keys shows that TDialog handles them differently.
    button->setDefault(true);
    connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.ContentLayout()->addWidget(button);
    bool stayedOpen = false;
    const int result = RunWith(dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        stayedOpen = dialog.isVisible();
        dialog.close();
    });
    QVERIFY(stayedOpen);
    QCOMPARE(result, int(TDialog::ResultClosed));
}

void TestDialogs::firstOutcomeSticks()
{
    TDialog accepted(QStringLiteral("a"), true);
    // 0 means that no outcome has been recorded yet.
    QCOMPARE(accepted.GetResult(), 0);
    accepted.accept();
    // Neither a reject nor a close after the accept may change the recorded result. The second
    // dialog checks the same with the two calls swapped.
    accepted.reject();
    accepted.close();
    QCOMPARE(accepted.GetResult(), int(TDialog::ResultAccepted));

    TDialog rejected(QStringLiteral("b"), true);
    rejected.reject();
    rejected.accept();
    QCOMPARE(rejected.GetResult(), int(TDialog::ResultRejected));

    TMessageDialog message(QStringLiteral("m"), QStringLiteral("t"), nullptr, 25);
    // The button slots are called directly, without a modal run, so only the recording of results
    // is tested. The accept that follows must not turn the no into another result.
    message.OnNoBtnClicked();
    message.accept();
    QCOMPARE(message.GetResult(), int(TMessageDialog::ResultNo));
    // A button overwrites what was recorded before it.
    message.OnYesBtnClicked();
    QCOMPARE(message.GetResult(), int(TMessageDialog::ResultYes));
}

void TestDialogs::newerDialogClosesOlder()
{
    // An outcome recorded before the close stays.
    TDialog decided(QStringLiteral("decided"), false);
    // decided is still alive when older is constructed, so it is in the position of a dialog being
    // closed by a newer one, but with its result already set.
    decided.accept();
    TMessageDialog older(QStringLiteral("first"), QStringLiteral("t"), nullptr, 2);
    QScopedPointer<TDialog> newer;
    // Constructing the second dialog is all that ends the run of the first. The pointer lives
    // outside the lambda so that the new dialog outlasts the run and can be examined below.
    const int result = RunWith(older, [&] { newer.reset(new TDialog(QStringLiteral("second"), true)); });
    QCOMPARE(result, int(TDialog::ResultClosed));
    QCOMPARE(decided.GetResult(), int(TDialog::ResultAccepted));
    // The newest dialog is still in the chain: the one after it closes it.
    QCOMPARE(newer->GetResult(), 0);
    TDialog newest(QStringLiteral("third"), true);
    QCOMPARE(newer->GetResult(), int(TDialog::ResultClosed));
    QCOMPARE(newest.GetResult(), 0);
}

void TestDialogs::maskFollowsShowAndHide()
{
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    QSignalSpy shown(hub, &TSignalBridgeManager::ShowMask);
    QSignalSpy hidden(hub, &TSignalBridgeManager::HideMask);
    TMessageDialog dialog(QStringLiteral("text"), QStringLiteral("t"), nullptr, 2);
    // A position away from the origin makes the rectangle check cover the place of the mask as
    // well as its size.
    dialog.move(40, 50);
    QRect maskWhileShown;
    // Starts at -1 so that a lambda that never ran cannot pass for a count of 0.
    int hiddenWhileShown = -1;
    RunWith(dialog, [&] {
        hiddenWhileShown = hidden.count();
        maskWhileShown = QRect(dialog.pos(), dialog.size());
        // A newer dialog closing this one must take the mask away too.
        TDialog newer(QStringLiteral("newer"), true);
    });
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toRect(), maskWhileShown);
    QCOMPARE(hiddenWhileShown, 0);
    // One signal in total: the close by the newer dialog sends it, and neither the end of the run
    // nor the newer dialog's own destruction adds a second.
    QCOMPARE(hidden.count(), 1);
}

void TestDialogs::widgetTree_data()
{
    QTest::addColumn<int>("buttons");
    // An entry is the button's text, a colon and its object name, as in "ok:CommonBlueButton". The
    // close button is listed by object name alone. The order matters, since the lists are compared
    // whole.
    QTest::addColumn<QStringList>("expectedButtons");
    QTest::newRow("ok") << 2 << QStringList{QStringLiteral("ok:CommonBlueButton")};
    QTest::newRow("close+ok+cancel") << 7
                                     << QStringList{QStringLiteral("CloseButton"),
                                                    QStringLiteral("ok:CommonBlueButton"),
                                                    QStringLiteral("cancel:CommonBlueFrameButton")};
    QTest::newRow("close+yes+no") << 25
                                  << QStringList{QStringLiteral("CloseButton"), QStringLiteral("yes:CommonBlueButton"),
                                                 QStringLiteral("no:CommonBlueFrameButton")};
    QTest::newRow("all") << 31
                         << QStringList{QStringLiteral("CloseButton"), QStringLiteral("ok:CommonBlueButton"),
                                        QStringLiteral("cancel:CommonBlueFrameButton"),
                                        QStringLiteral("yes:CommonBlueButton"),
                                        QStringLiteral("no:CommonBlueFrameButton")};
}

void TestDialogs::widgetTree()
{
    QFETCH(int, buttons);
    QFETCH(QStringList, expectedButtons);
    TMessageDialog dialog(QStringLiteral("text"), QStringLiteral("My title"), nullptr, buttons);
    QCOMPARE(dialog.objectName(), QStringLiteral("CommonDialog"));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog.TitleHeight(), 45);
    auto* title = dialog.findChild<QWidget*>(QStringLiteral("CommonDialogTitleWidget"));
    QVERIFY(title);
    QCOMPARE(title->minimumHeight(), 45);
    QCOMPARE(title->maximumHeight(), 45);
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("CommonTitleLabel"))->text(), QStringLiteral("My title"));
    QVERIFY(dialog.ContentLayout()->parentWidget()->objectName() == QLatin1String("CommonDialogContentWidget"));

    QStringList found;
    const QList<QPushButton*> all = dialog.findChildren<QPushButton*>();
    for (QPushButton* button : all) {
        // Buttons that take no focus by Tab or click leave the key presses to the dialog, whose
        // own rules then decide what Return and Escape do.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        if (button->objectName() == QLatin1String("CloseButton")) {
            QCOMPARE(button->size(), QSize(13, 45));
            found << button->objectName();
        } else {
            QCOMPARE(button->size(), QSize(80, 25));
            found << button->text() + QLatin1Char(':') + button->objectName();
        }
    }
    QCOMPARE(found, expectedButtons);
}

void TestDialogs::messageIsCentredPlainText()
{
    // The tags and the ampersand must come back unchanged, and the two line breaks in a row give
    // an empty line in the middle.
    const QString text = QStringLiteral("Error <b>E1001</b> & <img src=x>\n\nthird line");
    TMessageDialog dialog(text, QStringLiteral("t"), nullptr, 2);
    auto* view = dialog.findChild<QTextEdit*>(QStringLiteral("TextEditNoFrame"));
    QVERIFY(view);
    QVERIFY(view->isReadOnly());
    QVERIFY(!view->isEnabled());
    QCOMPARE(view->toPlainText(), text);
    QTextDocument* document = view->document();
    // Each line break starts a new block: first line, empty line, third line.
    QCOMPARE(document->blockCount(), 3);
    // Alignment belongs to the single block, so centring only the first would leave the later
    // lines at the side. Hence the walk over all of them.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        QVERIFY(block.blockFormat().alignment() & Qt::AlignHCenter);
    // A QTextDocument has a margin of its own by default, which would take room from a box sized
    // to the text.
    QCOMPARE(document->documentMargin(), 0.0);
}

void TestDialogs::textViewSizeStaysInBounds()
{
    TMessageDialog shortOne(QStringLiteral("OK"), QStringLiteral("t"), nullptr, 2);
    // The size is read without showing the dialog, so it has to be settled by the constructor.
    const QSize small = shortOne.findChild<QTextEdit*>(QStringLiteral("TextEditNoFrame"))->size();
    // Two letters are far narrower than this, so 160 is the least width the box gets.
    QCOMPARE(small.width(), 160);
    QVERIFY2(small.height() >= 25 && small.height() < 60, qPrintable(QString::number(small.height())));

    QStringList words;
    for (int i = 0; i < 120; ++i)
        words << QStringLiteral("word%1").arg(i);
    TMessageDialog longOne(words.join(QLatin1Char(' ')), QStringLiteral("t"), nullptr, 2);
    const QSize large = longOne.findChild<QTextEdit*>(QStringLiteral("TextEditNoFrame"))->size();
    // The text is far too long for one line. It wraps within 800, and the box adds 10 to the
    // measured width, which gives the limit of 810.
    QVERIFY2(large.width() > 400 && large.width() <= 810, qPrintable(QString::number(large.width())));
    QVERIFY2(large.height() > 2 * small.height(), qPrintable(QString::number(large.height())));
    QCOMPARE(longOne.minimumSize(), QSize(340, 220));
    QCOMPARE(longOne.maximumSize(), QSize(800, 600));
}

// The program's family is not installed; the shared substitution puts the program's CJK face in
// its place, and a message's text box is sized to the text in that face.
void TestDialogs::textIsMeasuredInTheProgramsFace()
{
    const QFont face(QStringLiteral("WenQuanYi Micro Hei"), 14);
    // QFontInfo tells which font is really used, whereas QFont would only repeat the family asked
    // for. Equal names here show that the substitution took effect.
    QCOMPARE(QFontInfo(QFont(TAppFont::Family(), 14)).family(), QFontInfo(face).family());
    const QString text = QStringLiteral("Reading pen 点读笔 connected: Wide Words Measure Width");
    TMessageDialog dialog(text, QStringLiteral("t"), nullptr, 2);
    // Repeats the measurement the box size is expected to rest on: the same face, word wrap and an
    // area of 800 by 600.
    const QRect measured = QFontMetrics(face).boundingRect(QRect(0, 0, 800, 600), Qt::TextWordWrap, text);
    // A narrower text would get the least width instead, 160 or 150 + 10, and the comparison below
    // would say nothing about the font.
    QVERIFY(measured.width() > 150);
    QCOMPARE(dialog.findChild<QTextEdit*>(QStringLiteral("TextEditNoFrame"))->width(), measured.width() + 10);
}

void TestDialogs::setButtonTextOnlyRenamesPresentButtons()
{
    TMessageDialog dialog(QStringLiteral("text"), QStringLiteral("t"), nullptr, 25);
    // The set 25 has no cancel button, and 3 is two bits at once and so names no single button.
    // Both calls must leave the texts as they are.
    dialog.SetButtonText(TMessageDialog::ButtonCancel, QStringLiteral("Abort"));
    dialog.SetButtonText(3, QStringLiteral("Odd"));
    dialog.SetButtonText(TMessageDialog::ButtonYes, QStringLiteral("Bind"));
    QStringList texts;
    const QList<QPushButton*> all = dialog.findChildren<QPushButton*>();
    for (QPushButton* button : all)
        texts << button->text();
    // The empty string is the close button, which has no text. The extra parentheses keep the
    // commas in the braces from splitting the macro's arguments.
    QCOMPARE(texts, (QStringList{QString(), QStringLiteral("Bind"), QStringLiteral("no")}));
}

void TestDialogs::shortcutsRunOkOnlyBoxes_data()
{
    // which picks the shortcut to call: 0 is Prompt, 1 is Warning and anything else is Error.
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("pressReturn");
    QTest::addColumn<int>("expected");
    QTest::newRow("prompt, return") << 0 << "Prompt" << true << 4;
    QTest::newRow("warning, return") << 1 << "Warning" << true << 4;
    QTest::newRow("error, closed") << 2 << "Error" << false << 3;
}

void TestDialogs::shortcutsRunOkOnlyBoxes()
{
    QFETCH(int, which);
    QFETCH(QString, title);
    QFETCH(bool, pressReturn);
    QFETCH(int, expected);
    QString seenTitle;
    bool hadCloseButton = true;
    // The shortcut creates its dialog itself, so there is none yet to bind the timer to. The
    // lambda finds it as the active modal widget once the run has begun.
    QTimer::singleShot(0, this, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        seenTitle = dialog->findChild<QLabel*>(QStringLiteral("CommonTitleLabel"))->text();
        hadCloseButton = dialog->findChild<QPushButton*>(QStringLiteral("CloseButton")) != nullptr;
        // Without a close button Escape must do nothing. If it ended the dialog, the rows that go
        // on to press Return would give 3 instead of 4.
        QTest::keyClick(dialog, Qt::Key_Escape);
        if (pressReturn)
            QTest::keyClick(dialog, Qt::Key_Return);
        else
            dialog->close();
    });
    const QString text = QStringLiteral("The pen is not connected.");
    const int result = which == 0   ? TMessageDialog::Prompt(text)
                       : which == 1 ? TMessageDialog::Warning(text)
                                    : TMessageDialog::Error(text);
    QCOMPARE(result, expected);
    QCOMPARE(seenTitle, title);
    QVERIFY(!hadCloseButton);
}

void TestDialogs::textsUseTheMessageDialogContext()
{
    // Marks the texts of this one context only, so a text looked up under another context would
    // appear without brackets. It has to be installed before the dialog is built, because the
    // buttons get their texts then.
    TMarkingTranslator translator("TMessageDialog");
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // 30 is the full set 31 without the close bit, which leaves the four buttons that carry a
    // text.
    TMessageDialog dialog(QStringLiteral("text"), QStringLiteral("t"), nullptr, 30);
    QVERIFY(ButtonByText(&dialog, QStringLiteral("[ok]")));
    QVERIFY(ButtonByText(&dialog, QStringLiteral("[cancel]")));
    QVERIFY(ButtonByText(&dialog, QStringLiteral("[yes]")));
    QVERIFY(ButtonByText(&dialog, QStringLiteral("[no]")));
    QString seenTitle;
    QTimer::singleShot(0, this, [&] {
        QWidget* box = QApplication::activeModalWidget();
        seenTitle = box->findChild<QLabel*>(QStringLiteral("CommonTitleLabel"))->text();
        box->close();
    });
    // Has to run while the translator is installed, as the title is looked up during this call.
    // The title is only stored in the lambda and compared after the translator is gone.
    TMessageDialog::Prompt(QStringLiteral("text"));
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(seenTitle, QStringLiteral("[Prompt]"));
}

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestDialogs)
#include "TestDialogs.moc"
