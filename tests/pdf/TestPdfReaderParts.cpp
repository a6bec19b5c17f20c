/*
 * Checks three widgets of the reader on their own: a frame dragged inside its parent, the overlay
 * shown while a book loads, and a label that cuts its text with an ellipsis. Mouse events are
 * built by hand and sent straight to the frame, where a flag in a small subclass decides whether a
 * press hits the title. The drag and label tests run once per row of the matching _data method,
 * whose columns hold the input and the expected outcome.
 */
#include "pdf/TElidedLabel.h"
#include "pdf/TPdfMainFrame.h"
#include "pdf/TPdfReaderWidget.h"
#include "widgets/TLoadingWidget.h"

#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QtTest>

#include <memory>

namespace {
class TDragFrame : public TPdfMainFrame
{
public:
    explicit TDragFrame(bool title, QWidget* parent = nullptr) : TPdfMainFrame(parent), title(title) {}
    bool IsInTitleArea(int, int) override { return title; }
    bool title;
};

void Send(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
{
    // The global position is worked out at the moment of sending, so once the target has moved,
    // the same local point stands for another global one.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}
} // namespace

class TestPdfReaderParts : public QObject
{
    Q_OBJECT
private slots:
    void frameDrag_data();
    void frameDrag();
    void loadingOverlay();
    void elidedLabel_data();
    void elidedLabel();
};

void TestPdfReaderParts::frameDrag_data()
{
    QTest::addColumn<bool>("title");
    QTest::addColumn<bool>("moves");
    QTest::newRow("title area moves the frame") << true << true;
    QTest::newRow("no title area never moves it") << false << false;
}

// A child frame, as the viewer is: it moves inside its parent by the drag.
void TestPdfReaderParts::frameDrag()
{
    QFETCH(bool, title);
    QFETCH(bool, moves);
    QWidget host;
    host.resize(800, 600);
    TDragFrame frame(title, &host);
    frame.setGeometry(100, 100, 300, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    Send(&frame, QEvent::MouseButtonPress, QPoint(150, 100), Qt::LeftButton);
    QCOMPARE(frame.IsDragging(), title);
    Send(&frame, QEvent::MouseMove, QPoint(170, 130), Qt::LeftButton);
    // The press was at 250, 200 in the host and this move is at 270, 230, so the frame goes 20, 30
    // from its start.
    QCOMPARE(frame.pos(), moves ? QPoint(120, 130) : QPoint(100, 100));
    // Moved by 20, 30: the same global point now lies 20, 30 nearer the frame's corner.
    Send(&frame, QEvent::MouseButtonRelease, QPoint(160, 110), Qt::NoButton);
    // The release moves the frame too: local 160, 110 in a frame at 120, 130 is 280, 240 in the
    // host, which is 30, 40 from the press.
    QCOMPARE(frame.pos(), moves ? QPoint(130, 140) : QPoint(100, 100));
    QVERIFY(!frame.IsDragging());
    QTest::mouseDClick(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QVERIFY(!host.isMaximized());
}

void TestPdfReaderParts::loadingOverlay()
{
    QWidget host;
    host.resize(600, 400);
    // Declared after the host, so the overlay is deleted first and leaves its parent's child list
    // before the host deletes its children.
    std::unique_ptr<TLoadingWidget> owned(TPdfReaderWidget::NewLoadingWidget(&host));
    TLoadingWidget& overlay = *owned;
    QCOMPARE(overlay.objectName(), QStringLiteral("TLoadingWidget"));
    QCOMPARE(overlay.size(), QSize(150, 150));
    QVERIFY(overlay.Movie()->isValid());
    QCOMPARE(overlay.Movie()->frameCount(), 8);
    QCOMPARE(overlay.Movie()->state(), QMovie::Running);
    overlay.CenterIn(&host);
    // Centred: (600 - 150) / 2 = 225 and (400 - 150) / 2 = 125. A null widget then leaves the
    // position as it was.
    QCOMPARE(overlay.pos(), QPoint(225, 125));
    overlay.CenterIn(nullptr);
    QCOMPARE(overlay.pos(), QPoint(225, 125));
    auto* text = overlay.findChild<QLabel*>(QStringLiteral("ProgressValueLbl"));
    auto* animation = overlay.findChild<QLabel*>(QStringLiteral("ProgressGifLbl"));
    QCOMPARE(animation->size(), QSize(100, 100));
    overlay.ShowMessage(QStringLiteral("stop"), false);
    QCOMPARE(text->text(), QStringLiteral("stop"));
    QCOMPARE(overlay.Movie()->state(), QMovie::NotRunning);
    // A message without work under way shows no animation.
    QVERIFY(animation->isHidden());
    overlay.ShowMessage(QStringLiteral("run"), true);
    QCOMPARE(overlay.Movie()->state(), QMovie::Running);
    QVERIFY(!animation->isHidden());
    overlay.Movie()->setPaused(true);
    overlay.ShowMessage(QStringLiteral("paused"), true);
    // A message for running work starts a stopped movie but does not resume a paused one.
    QCOMPARE(overlay.Movie()->state(), QMovie::Paused);
    overlay.SetText(QStringLiteral("text only"));
    QCOMPARE(text->text(), QStringLiteral("text only"));
}

void TestPdfReaderParts::elidedLabel_data()
{
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("whole");
    QTest::newRow("fits exactly") << 0 << true;
    QTest::newRow("wider than the text") << 40 << true;
    QTest::newRow("one pixel short") << -1 << false;
}

void TestPdfReaderParts::elidedLabel()
{
    QFETCH(int, extra);
    QFETCH(bool, whole);
    TElidedLabel label;
    const QString text = QStringLiteral("A rather long title of a book that needs room");
    const int width = label.fontMetrics().horizontalAdvance(text);
    label.setMaximumWidth(width + extra);
    label.SetFullText(text);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // Paints the label at once, so the checks below see it after a paint at the capped width.
    label.grab();
    QCOMPARE(label.text() == text, whole);
    // The tooltip carries the full text only when the label can't show it whole.
    QCOMPARE(label.toolTip(), whole ? QString() : text);
    if (!whole)
        QVERIFY(label.text().endsWith(QChar(0x2026)));
    label.SetTextFitted(QStringLiteral("short"));
    QCOMPARE(label.maximumWidth(), label.fontMetrics().horizontalAdvance(QStringLiteral("short")));
    label.SetTextWithMinimum(text, 10);
    QCOMPARE(label.minimumWidth(), 10);
}

QTEST_MAIN(TestPdfReaderParts)
#include "TestPdfReaderParts.moc"
