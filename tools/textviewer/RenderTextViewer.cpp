// Renders the text viewer to PNG files: render_text_viewer [--out DIR]
#include "player/TColorPicker.h"
#include "player/TColorPickerPopup.h"
#include "player/TTextViewUI.h"
#include "player/TTextViewerMainWindow.h"
#include "tools/rendersupport/TRenderSetUp.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// "江" occurs 9 times here and "江月" 3 times; the search shots depend on these counts.
const char kSample[] = "春江潮水连海平，海上明月共潮生。\n"
                       "滟滟随波千万里，何处春江无月明！\n"
                       "江流宛转绕芳甸，月照花林皆似霰。\n"
                       "空里流霜不觉飞，汀上白沙看不见。\n"
                       "江天一色无纤尘，皎皎空中孤月轮。\n"
                       "江畔何人初见月？江月何年初照人？\n"
                       "人生代代无穷已，江月年年望相似。\n"
                       "不知江月待何人，但见长江送流水。\n";

bool Save(QWidget* widget, const QString& out, const char* name)
{
    return TRenderSetUp::Save(widget, QDir(out).filePath(QLatin1String(name)));
}

// The window with the pop-up drawn where it opens, the cursor over row 0, column 4.
bool SavePopup(TTextViewerMainWindow* window, const QString& out)
{
    TColorPicker* button = window->View()->TextColorButton();
    TColorPickerPopup* popup = button->Popup();
    bool saved = false;
    // Set before the pop-up opens, because OnSetForegroundColor has to stay in its event loop
    // until the pop-up hides: the lambda writes to this function's locals by reference. If it has
    // not run by then, the result is false.
    QTimer::singleShot(50, popup, [&] {
        QCursor::setPos(popup->mapToGlobal(QPoint(96, 36)));
        popup->repaint();
        QImage image = window->grab().toImage();
        QPainter painter(&image);
        // The pop-up is a window of its own, so the grab of the main window lacks it and it is
        // painted in at its mapped position.
        painter.drawPixmap(window->mapFromGlobal(popup->pos()), popup->grab());
        painter.end();
        saved = image.save(QDir(out).filePath(QStringLiteral("colour_popup.png")));
        popup->hide();
    });
    window->View()->OnSetForegroundColor();
    return saved;
}

// The search of a text with more than 100 matches, and its box while it shows.
bool SaveLimitBox(TTextViewerMainWindow* window, const QString& out)
{
    bool saved = false;
    // The timer fires while OnSearchText is held by the modal box, and closing the box lets that
    // call return. With no box open, saved stays false and the shot counts as failed.
    QTimer::singleShot(100, window, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            saved = box->grab().save(QDir(out).filePath(QStringLiteral("limit_box.png")));
            box->close();
        }
    });
    window->View()->SearchField()->setText(QString::fromUtf8("江"));
    window->View()->OnSearchText();
    return saved;
}

// Picks the colour under point of a button's pop-up, as a click there would.
void ChooseColour(TTextViewUI* view, TColorPicker* button, QPoint point)
{
    // The point is in the pop-up's own coordinates. The press goes straight to the pop-up, so the
    // real cursor position plays no part.
    QTimer::singleShot(50, button->Popup(), [button, point] {
        QMouseEvent press(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button->Popup(), &press);
    });
    if (button == view->TextColorButton())
        view->OnSetForegroundColor();
    else
        view->OnSetBackgroundColor();
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed. A value
    // already set is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("TAVELO_TEST_PROGRAM_DIR"))
        qputenv("TAVELO_TEST_PROGRAM_DIR", TAVELO_PROGRAM_DIR);
    QApplication app(argc, argv);
    TRenderSetUp::SetUp(app);
    const QStringList args = app.arguments();
    const int outAt = args.indexOf(QStringLiteral("--out"));
    const QString out = outAt >= 0 && outAt + 1 < args.size() ? args.at(outAt + 1) : QStringLiteral(".");
    QDir().mkpath(out);
    TTextViewerMainWindow window;
    window.resize(900, 560);
    window.show();
    window.OpenData(QByteArray(kSample));
    bool ok = Save(&window, out, "defaults.png");
    window.View()->SearchField()->setText(QString::fromUtf8("江月"));
    window.View()->OnSearchText();
    // Save stands before ok, so an earlier failure does not skip this shot.
    ok = Save(&window, out, "search.png") && ok;
    ok = SavePopup(&window, out) && ok;
    // Twelve copies give 9 x 12 = 108 matches of "江", enough to pass the limit of 100 that
    // SaveLimitBox needs.
    window.OpenData(QByteArray(kSample).repeated(12));
    ok = SaveLimitBox(&window, out) && ok;
    // Back to the single copy, so the last shot shows the short text.
    window.OpenData(QByteArray(kSample));
    window.View()->FontSizeBox()->setCurrentIndex(26);
    ChooseColour(window.View(), window.View()->TextColorButton(), QPoint(196, 179));
    ChooseColour(window.View(), window.View()->BackgroundButton(), QPoint(76, 56));
    ok = Save(&window, out, "size24_colour.png") && ok;
    return ok ? 0 : 1;
}
