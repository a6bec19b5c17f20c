// The frame every player widget shares and the loading widget; also run under AddressSanitizer.
#include "libplayer/TBasePlayerInterface.h"
#include "libplayer/TLoadingWidget.h"
#include "libplayer/TPlayerWidgetBuilder.h"
#include "libplayer/TPlayerWidgetFactory.h"

#include <QFrame>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using libplayer::TLoadingWidget;

namespace {

// Tests the loading widget alone and then inside the audio and video player widgets. A player
// widget takes two steps: the factory creates it with its frame under the caller's widget, then
// Build() fills it, and the tests look for the loading widget only after that. The text label is
// told apart just by not being the spinner, so TextLabel() returns the first such label, or null;
// another label in TLoadingWidget would make that choice uncertain. The player widgets are
// declared after their parent and so are destroyed before it.
QLabel* TextLabel(TLoadingWidget& widget)
{
    for (QLabel* label : widget.findChildren<QLabel*>()) {
        if (label->objectName() != QLatin1String("ProgressGifLbl"))
            return label;
    }
    return nullptr;
}

} // namespace

class TestPlayerFrame : public QObject
{
    Q_OBJECT
private slots:
    void loadingWidgetLayout();
    void showState_data();
    void showState();
    void gifRuns();
    void frameOfAPlayerWidget_data();
    void frameOfAPlayerWidget();
    void loadingAndErrorOnBothWidgets_data();
    void loadingAndErrorOnBothWidgets();
};

void TestPlayerFrame::loadingWidgetLayout()
{
    TLoadingWidget widget;
    QCOMPARE(widget.objectName(), QStringLiteral("TLoadingWidget"));
    // The widget is never shown or laid out here, so this is the size it gives itself.
    QCOMPARE(widget.size(), QSize(500, 32));
    QCOMPARE(widget.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(widget.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    auto* spinner = widget.findChild<QLabel*>(QStringLiteral("ProgressGifLbl"));
    QVERIFY(spinner);
    QCOMPARE(spinner->size(), QSize(32, 32));
    QVERIFY(spinner->testAttribute(Qt::WA_TranslucentBackground));
    QLabel* text = TextLabel(widget);
    QVERIFY(text);
    QCOMPARE(text->alignment(), Qt::AlignCenter);
    QCOMPARE(text->height(), 32);
    // White on a dark band, so the text reads on the light audio page as on a video.
    QCOMPARE(text->styleSheet(), QStringLiteral("QLabel{color:white;font-size:18px;background-color:rgba(32,36,43,215);"
                                                "border-radius:4px;padding:0px 12px;}"));
}

void TestPlayerFrame::showState_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("widgetShown");
    QTest::addColumn<bool>("spinnerShown");
    QTest::addColumn<bool>("textShown");
    // The rule behind the rows: the spinner follows the loading flag, the text label is shown when
    // the text is not empty, and the widget is shown when either of them is.
    QTest::newRow("nothing") << QString() << false << false << false << false;
    QTest::newRow("text only") << QStringLiteral("network error") << false << true << false << true;
    QTest::newRow("spinner only") << QString() << true << true << true << false;
    QTest::newRow("both") << QStringLiteral("wait") << true << true << true << true;
}

void TestPlayerFrame::showState()
{
    QFETCH(QString, text);
    QFETCH(bool, loading);
    QFETCH(bool, widgetShown);
    QFETCH(bool, spinnerShown);
    QFETCH(bool, textShown);
    QWidget parent;
    auto* widget = new TLoadingWidget(&parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // From the opposite state, so every row shows a change.
    widget->ShowState(text.isEmpty() ? QStringLiteral("x") : QString(), !loading);
    // For "text only" the call before was an empty text with loading on, so now the spinner has to
    // go and the text has to come.
    widget->ShowState(text, loading);
    QCOMPARE(widget->isVisible(), widgetShown);
    // A child of a hidden widget never counts as visible, so isVisible() would hide a wrong label
    // state in the row "nothing". isVisibleTo() asks for the label's own state below the widget.
    QCOMPARE(widget->findChild<QLabel*>(QStringLiteral("ProgressGifLbl"))->isVisibleTo(widget), spinnerShown);
    QCOMPARE(TextLabel(*widget)->isVisibleTo(widget), textShown);
    // Holds for an empty text too: the "x" from the first call must not stay in the label.
    QCOMPARE(TextLabel(*widget)->text(), text);
}

void TestPlayerFrame::gifRuns()
{
    TLoadingWidget widget;
    QMovie* movie = widget.findChild<QLabel*>(QStringLiteral("ProgressGifLbl"))->movie();
    QVERIFY(movie);
    QCOMPARE(movie->fileName(), QStringLiteral(":/libplayer/Download.gif"));
    // Fails if the resource is not built in or Qt has no reader for GIF files.
    QVERIFY(movie->isValid());
    // With a single frame the number could not change and the wait below would run out.
    QVERIFY(movie->frameCount() > 1);
    QCOMPARE(movie->state(), QMovie::Running);
    // It keeps running while the widget is hidden.
    widget.ShowState(QString(), false);
    const int first = movie->currentFrameNumber();
    QTRY_VERIFY(movie->currentFrameNumber() != first);
    QCOMPARE(movie->currentPixmap().size(), QSize(32, 32));
}

void TestPlayerFrame::frameOfAPlayerWidget_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("audio") << 0;
    QTest::newRow("video") << 1;
}

void TestPlayerFrame::frameOfAPlayerWidget()
{
    QFETCH(int, mode);
    QWidget parent;
    parent.resize(300, 200);
    // The style is the second argument and the mode the third, as the two getters below confirm.
    std::unique_ptr<libplayer::TBasePlayerInterface> widget(libplayer::TPlayerWidgetFactory::Create(&parent, 1, mode));
    QVERIFY(widget);
    QCOMPARE(widget->GetMode(), mode);
    QCOMPARE(widget->GetUiStyle(), 1);
    // The factory sets no renderer, and the test gives it none before Build(), so building must
    // work without one.
    QCOMPARE(widget->GetRenderer(), nullptr);
    QFrame* frame = widget->GetFrame();
    QCOMPARE(frame->objectName(), QStringLiteral("BasicMainFrame"));
    QCOMPARE(frame->parentWidget(), &parent);
    // Neither widget has been shown, so the frame takes the parent's 300 by 200 at creation.
    QCOMPARE(frame->size(), QSize(300, 200));
    QCOMPARE(frame->layout(), widget->GetFrameLayout());
    QCOMPARE(widget->GetFrameLayout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(widget->GetFrameLayout()->spacing(), 0);

    libplayer::TPlayerWidgetBuilder::Instance().Build(widget.get());
    auto* loading = frame->findChild<TLoadingWidget*>();
    QVERIFY(loading);
    QVERIFY(loading->isHidden());
    // Not being in the layout, the loading widget takes no room from the player's content, and the
    // layout does not place it either.
    QCOMPARE(widget->GetFrameLayout()->indexOf(loading), -1);
    // Deleting the player widget leaves the frame with the caller's widget.
    widget.reset();
    QCOMPARE(parent.findChild<QFrame*>(QStringLiteral("BasicMainFrame")), frame);
}

void TestPlayerFrame::loadingAndErrorOnBothWidgets_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("audio") << 0;
    QTest::newRow("video") << 1;
}

void TestPlayerFrame::loadingAndErrorOnBothWidgets()
{
    QFETCH(int, mode);
    QWidget parent;
    std::unique_ptr<libplayer::TBasePlayerInterface> widget(libplayer::TPlayerWidgetFactory::Create(&parent, 0, mode));
    libplayer::TPlayerWidgetBuilder::Instance().Build(widget.get());
    auto* loading = widget->GetFrame()->findChild<TLoadingWidget*>();
    // The parent is never shown in this test, so isVisible() would be false throughout. isHidden()
    // tells whether the widget itself was hidden.
    QVERIFY(loading->isHidden());
    widget->ShowLoading(true);
    QVERIFY(!loading->isHidden());
    // The error comes while loading is still on: the widget must stay and take over the new text.
    widget->ShowError(QStringLiteral("network error"));
    QVERIFY(!loading->isHidden());
    QCOMPARE(TextLabel(*loading)->text(), QStringLiteral("network error"));
    // Turning loading off hides the whole widget, the error text included; a caller who wants the
    // error to remain has to show it after this call.
    widget->ShowLoading(false);
    QVERIFY(loading->isHidden());
}

QTEST_MAIN(TestPlayerFrame)
#include "TestPlayerFrame.moc"
