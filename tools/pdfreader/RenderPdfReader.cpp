// Renders the PDF reader in its states to PNG files: render_pdf_reader [--out DIR]
#include "pdf/TPDFPageControlWidget.h"
#include "pdf/TPDFReaderControl.h"
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfReaderWidget.h"
#include "pdf/TPdfViewer.h"
#include "pdf/TZavPdfViewerWidget.h"
#include "tests/pdf/TReaderBooks.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "widgets/TMessageBox.h"
#include "widgets/TPdfDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Runs the event loop until done holds or 20 s have passed. done may have side effects, such as
// painting, and is called at least twice, so it has to bear repetition.
bool WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool Save(QWidget* widget, const QString& out, const char* name)
{
    return TRenderSetUp::Save(widget, QDir(out).filePath(QLatin1String(name)));
}

// Opens a book in the page view and paints until every visible block has come.
bool OpenShown(TPdfReaderWidget* view, const QString& path)
{
    // Both stay false when no answer comes in time, so a timeout counts as a book that did not
    // open.
    bool ended = false;
    bool shown = false;
    // Connected before Open, so an answer sent from within that call is not lost.
    const auto connection = QObject::connect(view, &TPdfReaderWidget::sigOpenFlag, [&](bool open) {
        ended = true;
        shown = open;
    });
    view->Open(path);
    WaitUntil([&]() { return ended; });
    // The lambda writes to locals of this function; a signal arriving after the return would write
    // to variables that are gone.
    QObject::disconnect(connection);
    if (shown)
        WaitUntil([view]() {
            // Grabbing paints the view on every pass, also offscreen, and it is this painting that
            // brings the blocks in. Waiting without it could run to the full 20 s.
            view->grab();
            return view->Document()->IsViewComplete();
        });
    return shown;
}

// The PDF plug-in in a stack of the player page's size.
struct TViewerStack {
    TViewerStack()
    {
        // The stack is the parent and deletes the plug-in, so the struct only keeps a plain
        // pointer.
        plugIn = new TZavPdfViewerWidget(&stack);
        stack.addWidget(plugIn);
        stack.resize(1180, 900);
        stack.show();
    }
    // The page view belongs to the plug-in, so the pointer is good only as long as this struct
    // lives.
    TPdfReaderWidget* View() const { return plugIn->Viewer()->PageView(); }
    QStackedWidget stack;
    TZavPdfViewerWidget* plugIn = nullptr;
};

// The book has to be open before the hot areas are switched on and the search runs, as both work
// on its pages. Returns false without a picture when it does not open.
bool RenderViewer(const QString& out, const QString& book)
{
    TViewerStack viewer;
    QStackedWidget& stack = viewer.stack;
    TZavPdfViewerWidget* plugIn = viewer.plugIn;
    TPdfReaderWidget* view = viewer.View();
    if (!OpenShown(view, book))
        return false;
    // Found by object name, so the name here has to follow any change in the tool bar.
    plugIn->Viewer()->ToolBar()->findChild<QPushButton*>(QStringLiteral("ZavHotAreaBtn"))->click();
    view->Search(QStringLiteral("target"));
    // The search can move the view to parts that have not been painted yet, so the blocks are
    // waited for a second time.
    WaitUntil([view]() {
        view->grab();
        return view->Document()->IsViewComplete();
    });
    return Save(&stack, out, "viewer_100_hot_areas_search.png");
}

// A book that does not open after one that did: the tool bar keeps no page count of the first.
bool RenderViewerFailure(const QString& out, const QString& book, const QString& broken)
{
    TViewerStack viewer;
    if (!OpenShown(viewer.View(), book))
        return false;
    // The result is dropped on purpose: failing to open is the state to be shown.
    OpenShown(viewer.View(), broken);
    return Save(&viewer.stack, out, "viewer_failure_after_book.png");
}

// Unlike RenderViewerFailure, this uses a bare page view that has never held a book.
bool RenderFailure(const QString& out, const QString& broken)
{
    TPdfReaderWidget view;
    view.resize(900, 600);
    view.show();
    OpenShown(&view, broken);
    return Save(&view, out, "failure_page.png");
}

bool RenderOpening(const QString& out)
{
    TPdfReaderWidget view;
    view.resize(900, 600);
    view.show();
    // The message is set directly and no book is opened, so the picture does not depend on
    // catching a short moment.
    view.ShowLoadingMessage(QString::fromLocal8Bit("Opening..."), true);
    return Save(&view, out, "opening.png");
}

bool RenderBoxes(const QString& out)
{
    TMessageBox box(QMessageBox::Ok, QStringLiteral("Information"), QStringLiteral("No match text!"), QPixmap());
    // Kept until the end, so the dialog below is rendered even when this box could not be saved.
    const bool boxSaved = Save(&box, out, "information_box.png");
    TPdfDialog dialog;
    dialog.SetTitle(QString::fromUtf8("阅读设置 Reading"));
    dialog.SetTitleButtons(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    dialog.ContentLayout()->addWidget(new QLabel(QString::fromUtf8("页面 100% · 旋转 0°")));
    dialog.resize(480, 260);
    dialog.show();
    return Save(&dialog, out, "dialog_title_buttons.png") && boxSaved;
}
} // namespace

int main(int argc, char** argv)
{
    // Writes back the platform already set, or offscreen when there is none.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_SOURCE);
    if (qEnvironmentVariableIsEmpty("TAVELO_TEST_PROGRAM_DIR"))
        qputenv("TAVELO_TEST_PROGRAM_DIR", TAVELO_PROGRAM);
    QApplication app(argc, argv);
    TRenderSetUp::SetUp(app);
    const QStringList args = app.arguments();
    const int outAt = args.indexOf(QStringLiteral("--out"));
    // A trailing --out without a folder counts as not given, and the pictures go to the current
    // folder.
    const QString out = outAt >= 0 && outAt + 1 < args.size() ? args.at(outAt + 1) : QStringLiteral(".");
    QDir().mkpath(out);
    TReaderBooks books;
    const QString book = books.HotAreaBook();
    const QString broken = books.Make(QStringLiteral("broken"),
                                      QJsonObject{{QStringLiteral("damage"), QJsonArray{QStringLiteral("no-root")}}});
    bool ok = !book.isEmpty() && RenderViewer(out, book);
    // When the damaged book could not be made, a path with no file behind it leads to a failed
    // opening as well.
    const QString failing = broken.isEmpty() ? books.Path(QStringLiteral("missing.pdf")) : broken;
    // Needs no good book, so it runs even when HotAreaBook gave an empty path; the two viewer
    // shots are then skipped and make the run fail.
    ok = RenderFailure(out, failing) && ok;
    ok = !book.isEmpty() && RenderViewerFailure(out, book, failing) && ok;
    ok = RenderOpening(out) && ok;
    ok = RenderBoxes(out) && ok;
    return ok ? 0 : 1;
}
