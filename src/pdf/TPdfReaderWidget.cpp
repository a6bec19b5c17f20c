/*
 * Shows a book in a scrollable view and lets the user drag, search and step through its marked
 * areas. Open builds the file and document and starts the loader thread; onPdfDocLoadFinished sets
 * open, and until then paging and zooming do nothing. The scroll bars hold the position: their
 * slots copy each value into the document's layout, and UpdateBars rebuilds their ranges after a
 * change of size, zoom or rotation. DropDocument stops the workers before it deletes the book they
 * use.
 */
#include "pdf/TPdfReaderWidget.h"

#include "pdf/TLocalFile.h"
#include "pdf/TNetworkFile.h"
#include "pdf/TPdfDocLoader.h"
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfHotAreaModel.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfRenderCacheMgr.h"
#include "platform/VolumeSpace.h"
#include "widgets/TLoadingWidget.h"
#include "widgets/TMessageBox.h"

#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

// A static library's resources are registered by hand, outside any namespace.
static void InitReaderImages()
{
    Q_INIT_RESOURCE(pdfreader_images);
}

namespace {
QScrollBar* MakeBar(Qt::Orientation orientation, int step, QWidget* parent)
{
    auto* bar = new QScrollBar(orientation, parent);
    bar->setObjectName(orientation == Qt::Vertical ? QStringLiteral("VProgressBar") : QStringLiteral("HProgressBar"));
    if (orientation == Qt::Vertical)
        bar->setFixedWidth(TPdfReaderWidget::kBarSize);
    else
        bar->setFixedHeight(TPdfReaderWidget::kBarSize);
    bar->setCursor(Qt::ArrowCursor);
    bar->setRange(0, 1000);
    bar->setPageStep(step);
    bar->setSingleStep(step);
    bar->hide();
    return bar;
}

double Ratio(const QScrollBar* bar)
{
    // A maximum of 0 gives 0.0 instead of a division by zero; 250 of 1000 gives 0.25.
    return bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0.0;
}

// Only the whole suffix counts, in any case: "x.df" is no PDF.
bool IsBookSuffix(const QString& suffix)
{
    return suffix.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0
           || suffix.compare(QLatin1String("maker"), Qt::CaseInsensitive) == 0;
}
} // namespace

TLoadingWidget* TPdfReaderWidget::NewLoadingWidget(QWidget* parent)
{
    InitReaderImages();
    return new TLoadingWidget(QStringLiteral(":/PDFReader/Download.gif"), 100, parent);
}

TPdfReaderWidget::TPdfReaderWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TPdfReaderWidget"));
    searchRecord.SetKind(TPdfSourceData::KindSearchHit);
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    setCursor(Qt::OpenHandCursor);
    setMinimumWidth(766);
    setAcceptDrops(true);
    InitReaderImages();
    background = QBrush(QPixmap(QStringLiteral(":/PDFReader/reader_bg.png")));
    if (background.texture().isNull())
        background = QBrush(QColor(0xe6, 0xe8, 0xec));
    verticalBar = MakeBar(Qt::Vertical, 50, this);
    horizontalBar = MakeBar(Qt::Horizontal, 10, this);
    loadingWidget = NewLoadingWidget(this);
    loadingWidget->hide();
    loader = new TPdfDocLoader(this);
    renderCache = new TPdfRenderCacheMgr(this);
    BuildLayout();
    connect(verticalBar, &QScrollBar::valueChanged, this, &TPdfReaderWidget::OnVerticalValue);
    connect(horizontalBar, &QScrollBar::valueChanged, this, &TPdfReaderWidget::OnHorizontalValue);
    // Queued, so the slot runs later from the GUI thread's event loop. The signal of a stopped run
    // can therefore arrive after Open has started the next one.
    connect(loader, &QThread::finished, this, &TPdfReaderWidget::onPdfDocLoadFinished, Qt::QueuedConnection);
    connect(renderCache, &TPdfRenderCacheMgr::sigBlockRenderFinished, this, &TPdfReaderWidget::onBlockRenderFinished);
}

TPdfReaderWidget::~TPdfReaderWidget()
{
    // The document was built on file, so it goes first.
    DropDocument();
    delete file;
}

void TPdfReaderWidget::BuildLayout()
{
    auto* top = new QHBoxLayout;
    top->addWidget(verticalBar, 0, Qt::AlignRight);
    auto* resizer = new QWidget(this);
    resizer->setObjectName(QStringLiteral("ResizerArea"));
    resizer->setFixedSize(15, 15);
    auto* bottom = new QHBoxLayout;
    bottom->addSpacing(1);
    bottom->addWidget(horizontalBar, 1);
    bottom->addWidget(resizer, 0, Qt::AlignRight);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top, 1);
    layout->addLayout(bottom, 0);
}

TPdfPageLayout* TPdfReaderWidget::Layout() const
{
    return document ? document->Layout() : nullptr;
}

// No thread may still read the book, and no block of it may be drawn for the next one.
void TPdfReaderWidget::DropDocument()
{
    loader->Stop();
    loader->SetDocument(nullptr);
    renderCache->Clear(true);
    delete document;
    document = nullptr;
    delete hotAreaModel;
    hotAreaModel = nullptr;
}

// The result does not tell whether the book can be read: loading goes on in the thread and its
// outcome arrives with sigOpenFlag.
bool TPdfReaderWidget::Open(const QString& path, const QString& md5, const QString& sessionId, const QString& size)
{
    Q_UNUSED(md5)
    Q_UNUSED(sessionId)
    Q_UNUSED(size)
    DropDocument();
    delete file;
    file = nullptr;
    qDeleteAll(markers.keys());
    markers.clear();
    // The new book starts from the top with nothing of the last one over it.
    ClearBookState();
    // The same path keeps currentPage, and onPdfDocLoadFinished returns to that page.
    if (path != filePath) {
        currentPage = 0;
        filePath = path;
    }
    // The match is case-sensitive; whatever does not start this way is taken as a local path.
    if (path.startsWith(QLatin1String("https://")) || path.startsWith(QLatin1String("http://")))
        file = new TNetworkFile(path, this);
    else
        file = new TLocalFile(path, this);
    document = new TPdfDocument(path, renderCache, file);
    // start does nothing on a running thread, so this relies on the Stop in DropDocument, and the
    // loader needs its document before it runs.
    loader->SetDocument(document);
    loader->start(QThread::InheritPriority);
    show();
    return document != nullptr;
}

// filePath and currentPage survive, so opening the same path again leads back to the page.
void TPdfReaderWidget::Close()
{
    DropDocument();
    ClearBookState();
    repaint();
}

void TPdfReaderWidget::ClearBookState()
{
    // currentSourceId is kept, so SetSourceList can find the same area again when the next list
    // has it.
    searchRecord.Clear();
    hotAreas.clear();
    open = false;
    hotAreasShown = false;
    ResetBars();
}

void TPdfReaderWidget::ResetBars()
{
    for (QScrollBar* bar : {horizontalBar, verticalBar}) {
        // Hiding comes first: the value slots ignore a hidden bar, so the step to 0 leaves
        // currentPage alone and sends no page signal.
        bar->hide();
        bar->setValue(0);
    }
}

void TPdfReaderWidget::OnCheckOpenFlag()
{
    emit sigOpenFlag(open);
}

// A run that Open or Close stopped reports too; only the end of the current load counts.
void TPdfReaderWidget::onPdfDocLoadFinished()
{
    if (!document || loader->isRunning())
        return;
    open = false;
    if (document->IsReady()) {
        // Has to be set before SetZoomParam and GoToPage, which return at once while open is
        // false.
        open = true;
        horizontalBar->show();
        verticalBar->show();
        ShowHotAreasFromBook();
        const QList<QScreen*> screens = QGuiApplication::screens();
        // Page units in PDF are 1/72 inch by default, so this shows the page at its real size: 96
        // dpi gives zoom 1.33, and no screen gives 1.
        const double dpi = screens.isEmpty() ? 72.0 : screens.first()->logicalDotsPerInchX();
        SetZoomParam(TPdfZoomParam{dpi / 72.0, 0});
        GoToPage(currentPage);
        loadingWidget->hide();
        update();
    } else {
        qWarning() << "TPdfReaderWidget: the book did not open, state" << int(document->LoadState());
        ShowLoadingMessage(tr("打开PDF失败！"), false);
    }
    emit sigOpenFlag(open);
}

void TPdfReaderWidget::ShowHotAreasFromBook()
{
    // One model per load: DropDocument has deleted the last one. The areas are only read here;
    // ShowHotAreas puts them on view.
    hotAreaModel = new TPdfHotAreaModel(document->Layout());
    if (!hotAreaModel->Load(filePath, file))
        qInfo() << "TPdfReaderWidget: the book has no hot areas";
}

void TPdfReaderWidget::onBlockRenderFinished(const TPageRenderItem& item)
{
    // A block can finish after the view has moved on; one that is no longer wanted causes no
    // repaint.
    if (document && document->IsRenderItemWanted(item)) {
        document->SetNeedsRepaint(true);
        update();
    }
}

void TPdfReaderWidget::OnPreviewTarget() {}

void TPdfReaderWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateBars();
}

void TPdfReaderWidget::UpdateBars()
{
    loadingWidget->CenterIn(this);
    if (!document)
        return;
    TPdfPageLayout* layout = document->Layout();
    const double zoom = layout->ZoomFactor();
    document->Resize(QSize(width() - kBarSize, height() - kBarSize));
    // Under a fit type the new viewport can change the zoom, and listeners showing its value have
    // to follow.
    if (std::fabs(layout->ZoomFactor() - zoom) >= 1e-5)
        emit sigSetZoomValue(layout->ZoomFactor());
    // The ratios are read before the maxima change, because setMaximum clips the value. A bar at
    // 500 of 1000 has ratio 0.5 and goes to 1000 when the maximum becomes 2000.
    double h = Ratio(horizontalBar);
    double v = Ratio(verticalBar);
    if (layout->ContentHeight() > height()) {
        verticalBar->setMaximum(int(layout->ContentHeight() - layout->ViewportHeight()));
        verticalBar->show();
    } else {
        v = 0;
        verticalBar->hide();
    }
    if (layout->ContentWidth() > width()) {
        horizontalBar->setMaximum(int(layout->ContentWidth() - layout->ViewportWidth()));
        horizontalBar->show();
    } else {
        h = 0;
        horizontalBar->hide();
    }
    horizontalBar->setValue(int(horizontalBar->maximum() * h));
    verticalBar->setValue(int(verticalBar->maximum() * v));
    // An unchanged or hidden bar sends no step, yet the layout must stand where the bars do.
    layout->SetScrollX(horizontalBar->value());
    layout->SetScrollY(verticalBar->value());
    update();
}

void TPdfReaderWidget::OnVerticalValue(int value)
{
    if (verticalBar->isHidden() || !document)
        return;
    document->Layout()->SetScrollY(value);
    const int page = document->Layout()->CurrentPage();
    if (page != currentPage) {
        currentPage = page;
        emit sigJumpToPage(page);
    }
    update();
}

void TPdfReaderWidget::OnHorizontalValue(int value)
{
    if (horizontalBar->isHidden() || !document)
        return;
    document->Layout()->SetScrollX(value);
    update();
}

// Needs a document. setValue limits the layout's position to the bar's range, and when the value
// changes its slot writes the limited position back.
void TPdfReaderWidget::SyncBarsToLayout()
{
    verticalBar->setValue(document->Layout()->ScrollY());
    horizontalBar->setValue(document->Layout()->ScrollX());
}

// Scrolls a view point to the upper left corner, as far as the ranges allow: a point at (300, 900)
// adds 300 and 900. An axis with a hidden bar stays where it is.
void TPdfReaderWidget::MoveBarsBy(QPointF offset)
{
    if (!verticalBar->isHidden())
        verticalBar->setValue(verticalBar->value() + int(offset.y()));
    if (!horizontalBar->isHidden())
        horizontalBar->setValue(horizontalBar->value() + int(offset.x()));
}

// Layers are drawn from back to front: pages, search mark, hot areas, the strips at the bars, then
// the frame line, so the strips cover whatever runs under them.
void TPdfReaderWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    if (!document || !open) {
        painter.fillRect(rect(), background);
        return;
    }
    painter.save();
    if (QImage* image = document->PaintPages(background))
        painter.drawImage(0, 0, *image);
    searchRecord.Paint(&painter, document->Layout());
    if (hotAreasShown) {
        for (TPdfSourceData& area : hotAreas) {
            // Areas of pages out of view cost nothing.
            if (!document->Layout()->IsPageVisible(area.Page()))
                continue;
            // Decided at each paint, so changing currentSourceId and calling update is enough to
            // move the highlight.
            area.SetCurrent(area.Id() == currentSourceId);
            area.Paint(&painter, document->Layout());
        }
    }
    painter.restore();
    painter.fillRect(QRect(0, height() - kBarSize, width() - kBarSize, kBarSize), QColor(QStringLiteral("#c2c2c2")));
    painter.fillRect(QRect(width() - kBarSize, height() - kBarSize, kBarSize, kBarSize), background);
    painter.setPen(QColor(QStringLiteral("#7c7f89")));
    painter.drawRect(0, 0, width() - 1, height() - 1);
}

void TPdfReaderWidget::GoToPage(int page)
{
    if (!open || !document || document->PageCount() <= 0)
        return;
    TPdfPageLayout* layout = document->Layout();
    page = qBound(0, page, document->PageCount() - 1);
    if (layout->IsCollapsed(page)) {
        // Stepping to a collapsed neighbour only records it, without scrolling, so repeated steps
        // can pass through a run of collapsed pages. A jump from farther away goes to the nearest
        // shown page.
        if (page == currentPage - 1 || page == currentPage + 1) {
            currentPage = page;
            emit sigJumpToPage(page);
            return;
        }
        page = layout->NearestShownPage(page);
    }
    if (layout->IsPageVisible(page)) {
        emit sigJumpToPage(page);
        return;
    }
    layout->ScrollToPage(page);
    // If this moves the bar, OnVerticalValue updates currentPage and sends the page signal.
    verticalBar->setValue(layout->ScrollY());
    update();
}

void TPdfReaderWidget::SetZoomParam(const TPdfZoomParam& param)
{
    if (!open || !document)
        return;
    TPdfPageLayout* layout = document->Layout();
    layout->SetZoomParam(param);
    if (param.type == 1)
        emit sigSetZoomValue(layout->ZoomFactor());
    // UpdateBars puts the bars at their former ratios and writes these positions into the layout,
    // so the ratio decides where the view stands after a zoom.
    UpdateBars();
    SyncBarsToLayout();
    GoToPage(layout->CurrentPage());
    update();
}

void TPdfReaderWidget::SetRotation(int quarterTurns)
{
    if (!open || !document)
        return;
    document->SetRotation(quarterTurns);
    // Searching is off while the page is turned, so the old mark is dropped too.
    if (document->Layout()->Rotation() != 0)
        searchRecord.Clear();
    UpdateBars();
    update();
}

void TPdfReaderWidget::Search(const QString& text)
{
    // Blank text is reported even without a book; otherwise the text is searched untrimmed.
    if (text.trimmed().isEmpty()) {
        TMessageBox::Information(this, QString(), tr("search text can't be empty!"), QMessageBox::Ok);
        return;
    }
    if (!open || !document || document->Layout()->Rotation() != 0)
        return;
    TPdfSearchHit hit;
    if (document->FindNext(text, hit)) {
        ShowSearchHit(hit);
        return;
    }
    searchRecord.Clear();
    update();
    TMessageBox::Information(this, QString(), tr("No match text!"), QMessageBox::Ok);
}

void TPdfReaderWidget::ShowSearchHit(const TPdfSearchHit& hit)
{
    if (hit.page < 0 || !document)
        return;
    searchRecord = document->HitRecord(hit);
    GoToPage(searchRecord.Page());
    // GoToPage leaves a partly visible page where it is, so the hit itself can still be out of
    // view.
    if (!InView(searchRecord))
        MoveBarsBy(document->Layout()->PageToView(searchRecord.Page(), searchRecord.TopLeft()));
    update();
}

bool TPdfReaderWidget::InView(const TPdfSourceData& source) const
{
    return document && source.IsVisibleIn(QRect(0, 0, width(), height()), document->Layout());
}

void TPdfReaderWidget::ShowHotAreas(bool show)
{
    if (!open)
        return;
    hotAreasShown = show;
    if (show && hotAreaModel)
        SetSourceList(hotAreaModel->SourceList());
    else
        update();
}

// The current area stays current when the new list holds it; otherwise the first one is.
void TPdfReaderWidget::SetSourceList(const QList<TPdfSourceData>& list)
{
    // An empty list is ignored and the former areas stay.
    if (list.isEmpty())
        return;
    hotAreas = list;
    std::sort(hotAreas.begin(), hotAreas.end());
    if (IndexOfCurrent() < 0)
        currentSourceId = hotAreas.first().Id();
    update();
    if (!currentSourceId.isEmpty())
        emit CurrentSourceChange(currentSourceId);
    emit SourceListChanged(hotAreas);
}

int TPdfReaderWidget::IndexOfCurrent() const
{
    for (int i = 0; i < hotAreas.size(); ++i) {
        if (hotAreas.at(i).Id() == currentSourceId)
            return i;
    }
    return -1;
}

void TPdfReaderWidget::ClickHotArea(QPoint point)
{
    TPdfPageLayout* layout = document->Layout();
    // Areas later in the list are painted over earlier ones, so the search runs backwards and the
    // topmost area under the point wins.
    for (int i = hotAreas.size() - 1; i >= 0; --i) {
        const TPdfSourceData& area = hotAreas.at(i);
        if (!InView(area) || !area.Contains(layout->ViewToPage(area.Page(), QPointF(point)).toPoint()))
            continue;
        currentSourceId = area.Id();
        update();
        emit CurrentSourceChange(currentSourceId);
        return;
    }
}

int TPdfReaderWidget::CurrentPage() const
{
    // Asked from the layout; the currentPage field can differ after GoToPage has stepped to a
    // collapsed page.
    return document ? document->Layout()->CurrentPage() : 0;
}

int TPdfReaderWidget::PageCount() const
{
    return document ? document->PageCount() : 0;
}

void TPdfReaderWidget::SetLoadingText(const QString& text)
{
    loadingWidget->SetText(text);
}

void TPdfReaderWidget::ShowLoadingMessage(const QString& text, bool animate)
{
    loadingWidget->ShowMessage(text, animate);
    loadingWidget->CenterIn(this);
    if (loadingWidget->isHidden())
        loadingWidget->show();
}

void TPdfReaderWidget::SetLoadingVisible(bool visible)
{
    loadingWidget->setVisible(visible);
}

void TPdfReaderWidget::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (!open || !document)
        return;
    setCursor(Qt::OpenHandCursor);
    dragging = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
    document->SetDragPoint(event->pos());
}

void TPdfReaderWidget::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // Mouse tracking is on, so moves arrive without a pressed button too; dragging tells them
    // apart. Turned pages are not dragged.
    if (!open || !document || !dragging || document->Layout()->Rotation() != 0)
        return;
    document->DragTo(event->pos());
    SyncBarsToLayout();
    update();
}

void TPdfReaderWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (open && document) {
        dragging = false;
        setCursor(Qt::ArrowCursor);
        ClickHotArea(event->pos());
    }
    QWidget::mouseReleaseEvent(event);
}

void TPdfReaderWidget::wheelEvent(QWheelEvent* event)
{
    if (!open)
        return;
    const int delta = event->angleDelta().y();
    // Only plain Ctrl zooms; with a second modifier the wheel scrolls. The zoom itself is left to
    // the signal's receiver.
    if (event->modifiers() == Qt::ControlModifier)
        emit sigZooming(delta > 0);
    else if (!verticalBar->isHidden())
        StepBar(verticalBar, delta < 0 ? 50 : -50);
    update();
}

void TPdfReaderWidget::StepBar(QScrollBar* bar, int delta)
{
    bar->setValue(qBound(0, bar->value() + delta, bar->maximum()));
}

void TPdfReaderWidget::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void TPdfReaderWidget::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1)
        return;
    // toLocalFile is empty for a URL that is no local file, and isFile then fails. The suffix is
    // what follows the last dot, so "a.b.PDF" passes.
    const QFileInfo info(urls.first().toLocalFile());
    if (info.isFile() && IsBookSuffix(info.suffix()))
        emit sigDragFileEnter(info.filePath(), info.fileName());
}

void TPdfReaderWidget::ScrollByKey(int key)
{
    if (!horizontalBar->isHidden() && (key == Qt::Key_Left || key == Qt::Key_Right))
        StepBar(horizontalBar, key == Qt::Key_Left ? -10 : 10);
    if (!verticalBar->isHidden() && (key == Qt::Key_Up || key == Qt::Key_Down))
        StepBar(verticalBar, key == Qt::Key_Up ? -50 : 50);
    update();
}

void TPdfReaderWidget::SetCurrentSource(const QString& id)
{
    // Announced as given, without a look for a matching area or any scrolling; SelectSource does
    // both.
    currentSourceId = id;
    update();
    emit CurrentSourceChange(id);
}

bool TPdfReaderWidget::SelectSource(const QString& id)
{
    // The id is stored even when no area has it; Reveal then reports 2 or 3 and the result is
    // false.
    currentSourceId = id;
    return Reveal() == 0;
}

int TPdfReaderWidget::SelectNextSource()
{
    // With no current area the index is -1, so the step goes to area 0; an empty list falls
    // through to Reveal, which answers 2. A result of 1 means the last area is current already.
    const int index = IndexOfCurrent();
    if (!hotAreas.isEmpty() && index == hotAreas.size() - 1)
        return 1;
    if (index + 1 < hotAreas.size())
        currentSourceId = hotAreas.at(index + 1).Id();
    return Reveal();
}

int TPdfReaderWidget::SelectPreviousSource()
{
    const int index = IndexOfCurrent();
    if (index == 0)
        return 1;
    // Going back needs a current area; an empty list ends here as well, with 3 where
    // SelectNextSource gives 2.
    if (index < 0)
        return 3;
    currentSourceId = hotAreas.at(index - 1).Id();
    return Reveal();
}

// 2: no areas; 3: none is current; 0: the current one is in view and announced.
int TPdfReaderWidget::Reveal()
{
    if (hotAreas.isEmpty())
        return 2;
    const int index = IndexOfCurrent();
    if (index < 0)
        return 3;
    const TPdfSourceData& area = hotAreas.at(index);
    if (document && !InView(area))
        MoveBarsBy(document->Layout()->PageToView(area.Page(), area.TopLeft()));
    update();
    emit CurrentSourceChange(currentSourceId);
    return 0;
}

// A position as fractions of the ranges, which SetScrollRatios can restore after the maxima have
// changed.
void TPdfReaderWidget::ScrollRatios(double& h, double& v) const
{
    h = Ratio(horizontalBar);
    v = Ratio(verticalBar);
}

void TPdfReaderWidget::SetScrollRatios(double h, double v)
{
    horizontalBar->setValue(int(horizontalBar->maximum() * h));
    verticalBar->setValue(int(verticalBar->maximum() * v));
}

void TPdfReaderWidget::PlaceSourceMarker(const TPdfSourceData& source)
{
    // One button per source id, looked up by value, so a repeated call moves the existing marker.
    QPushButton* marker = markers.key(source.Id(), nullptr);
    if (!marker) {
        marker = new QPushButton(this);
        marker->setCursor(Qt::PointingHandCursor);
        marker->setFocusPolicy(Qt::NoFocus);
        marker->setObjectName(QStringLiteral("PreviewTarget"));
        marker->setFixedSize(20, 20);
        connect(marker, &QPushButton::clicked, this, &TPdfReaderWidget::OnPreviewTarget);
        markers.insert(marker, source.Id());
    }
    if (!document || !InView(source)) {
        marker->hide();
        return;
    }
    QPoint at = document->Layout()->PageToView(source.Page(), source.TopLeft()).toPoint();
    const int rotation = document->Layout()->Rotation();
    // The 20-pixel marker is moved so that another of its corners lies on the point: rotation 2
    // turns (100, 100) into (80, 80), rotation 1 into (80, 100).
    if (rotation == 1 || rotation == 2)
        at.rx() -= marker->width();
    if (rotation == 2 || rotation == 3)
        at.ry() -= marker->height();
    marker->move(at);
    // A child created after its parent is shown stays hidden until show is called.
    marker->show();
}

bool TPdfReaderWidget::HasDiskSpaceFor(qint64 bytes)
{
    std::uint64_t total = 0;
    std::uint64_t freeToCaller = 0;
    const bool measured = platform::VolumeSpace(QDir::tempPath().toStdString(), &total, &freeToCaller);
    qDebug().noquote() << QStringLiteral("b=%1,freeBytesToCaller=%2,totalBytes=%3,freeBytes=%4")
                              .arg(measured)
                              .arg(freeToCaller)
                              .arg(total)
                              .arg(freeToCaller);
    // bytes is tested before the cast: -1 would become the largest value and wrap to 1023 with the
    // 1024 added. 1000 bytes need more than 2024 free; a failed measurement counts as no room.
    if (measured && bytes >= 0 && freeToCaller > std::uint64_t(bytes) + 1024)
        return true;
    TMessageBox::Information(nullptr, QString(),
                             tr("warning! low disk space to preview, plase clean temp directory of system!"),
                             QMessageBox::Ok);
    return false;
}
