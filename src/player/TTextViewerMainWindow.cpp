/*
 * Builds the text viewer and wires its two halves: a view that displays text and a control that
 * supplies it. OpenText and OpenData hand a file or bytes to the control, whose signals carry the
 * text, its encoding and later pieces to the view; the view's signals carry encoding changes,
 * dropped files and search starts back. The style sheet is set before the view is made, and the
 * wiring comes last because it needs both halves and the search action.
 */
#include "player/TTextViewerMainWindow.h"

#include "player/TTextControl.h"
#include "player/TTextMessageBox.h"
#include "player/TTextViewUI.h"
#include "player/TextDocumentRoute.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QVBoxLayout>

TTextViewerMainWindow::TTextViewerMainWindow(QWidget* parent, int pageSize, qint64 textCap)
    : TTextMainFrame(parent), m_skin(QStringLiteral("/TextView/ui"), QString())
{
    setObjectName(QStringLiteral("TMainWindow"));
    // No window flag: the viewer stays an embedded child of the plug-in.
    setWindowFlags(Qt::FramelessWindowHint);
    // The result is not checked: without a style sheet the viewer still opens, only unstyled.
    LoadStyleSheet();
    m_view = new TTextViewUI(this);
    // Made without a parent, so the destructor has to delete it.
    m_control = new TTextControl(pageSize, textCap);
    m_searchAction = new QAction(QStringLiteral("&Search"), this);
    // Key_Enter with the keypad modifier is the Enter of the numeric keypad; the main key is
    // Key_Return and does not trigger this.
    m_searchAction->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Enter));
    // An action that is only parented never fires.
    addAction(m_searchAction);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    ConnectParts();
}

TTextViewerMainWindow::~TTextViewerMainWindow()
{
    // Deleted here, before the base class destroys the child widgets, so the control's connections
    // are gone by the time the view is.
    delete m_control;
}

void TTextViewerMainWindow::ConnectParts()
{
    connect(m_control, &TTextControl::sigShowContentText, m_view, &TTextViewUI::OnShowText);
    connect(m_control, &TTextControl::sigEncodeType, m_view, &TTextViewUI::OnEncodeTypeChange);
    connect(m_searchAction, &QAction::triggered, m_view, &TTextViewUI::OnSearchText);
    connect(m_control, &TTextControl::sigClose, this, &QWidget::close);
    connect(m_control, &TTextControl::sigChangeTitleName, this, &TTextViewerMainWindow::OnSetTitleName);
    connect(m_control, &TTextControl::showWindow, this, &TTextViewerMainWindow::OnShowWindow);
    connect(m_view, &TTextViewUI::sigChangeTextCode, m_control, &TTextControl::OnChangeTextCode);
    connect(m_view, &TTextViewUI::sigDragFileEnter, m_control, &TTextControl::OnDragFileEnter);
    connect(m_control, &TTextControl::sigClose, this, &TTextViewerMainWindow::OnCloseClean);
    // Paged loading: the later pieces, a search over the whole text, the prompt for a cut text.
    connect(m_control, &TTextControl::sigAppendContentText, m_view, &TTextViewUI::OnAppendText);
    // With both objects in the same thread this is a direct call: CompleteLoading has returned,
    // and its pieces have reached OnAppendText, before the view goes on to search.
    connect(m_view, &TTextViewUI::sigSearchStarting, m_control, &TTextControl::CompleteLoading);
    connect(m_control, &TTextControl::sigTextCut, this, &TTextViewerMainWindow::OnTextCut);
}

bool TTextViewerMainWindow::RegisterResources()
{
    return m_skin.RegisterResources();
}

bool TTextViewerMainWindow::LoadStyleSheet()
{
    if (!RegisterResources()) {
        qDebug() << "Error:"
                 << "Register Resource Fail !!!";
        return false;
    }
    QString sheet;
    if (!m_skin.StyleSheet(&sheet))
        return false;
    // Reached only with a complete sheet; after a failure the sheet set earlier stays in place.
    setStyleSheet(sheet);
    return true;
}

// True means that the path was handed to the control, not that its text could be read. The window
// is shown before the check, so it is visible after a refusal too.
bool TTextViewerMainWindow::OpenText(const QString& path)
{
    show();
    const QFileInfo info(path);
    if (info.isFile() && IsViewableTextSuffix(info.suffix())) {
        m_control->Open(path, info.fileName());
        return true;
    }
    qDebug() << "TTextViewerMainWindow::OpenText"
             << "OpenText failed";
    return false;
}

bool TTextViewerMainWindow::OpenData(const QByteArray& data)
{
    show();
    m_control->ShowData(data);
    return true;
}

bool TTextViewerMainWindow::IsInTitleArea(int x, int y)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    return true;
}

void TTextViewerMainWindow::OnWindowStateChanged(bool maximized)
{
    Q_UNUSED(maximized)
}

void TTextViewerMainWindow::OnShowNormal()
{
    showNormal();
}

void TTextViewerMainWindow::OnShowMaximized()
{
    showMaximized();
}

void TTextViewerMainWindow::OnSetTitleName(QString titleName)
{
    Q_UNUSED(titleName)
}

void TTextViewerMainWindow::OnShowWindow()
{
    if (isMaximized())
        showMaximized();
    else
        showNormal();
}

void TTextViewerMainWindow::OnCloseClean() {}

void TTextViewerMainWindow::OnTextCut()
{
    // 64 MB is the default textCap, 64 << 20 = 67108864 bytes; when that default changes, this
    // text has to change with it.
    TTextMessageBox::Information(this, tr("prompt"), tr("The text is larger than 64 MB; only its beginning is shown."));
}
