/*
 * Gives callers one widget through which to open, scroll, zoom, search and select in a book, and
 * reports back through signals. Loading and block rendering finish in slots, apart from the call
 * that asked for them. The current page, the open flag, the scroll bars and the selected hot area
 * are shared by the public methods and the input handlers, so a change to one of them has to leave
 * the others in step.
 */
#pragma once

#include "pdf/TPageRenderItem.h"
#include "pdf/TPdfSearchHit.h"
#include "pdf/TPdfSourceData.h"
#include "pdf/TPdfZoomParam.h"

#include <QBrush>
#include <QList>
#include <QMap>
#include <QWidget>

class QPushButton;
class QScrollBar;
class TAbstractFile;
class TPdfDocLoader;
class TPdfDocument;
class TPdfHotAreaModel;
class TLoadingWidget;
class TPdfPageLayout;
class TPdfRenderCacheMgr;

// The page view of the PDF reader: owns the open book, its loader and block cache, paints the
// visible pages with the search hit and the hot areas over them, and turns mouse, wheel, drops
// and the tool bar's requests into operations on the book. A click makes a hot area current;
// nothing plays from it.
class TPdfReaderWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBarSize = 14;

    explicit TPdfReaderWidget(QWidget* parent = nullptr);
    ~TPdfReaderWidget() override;

    // A local path or an http(s) address; the further texts travel with the request only.
    bool Open(const QString& path, const QString& md5 = QString(), const QString& sessionId = QString(),
              const QString& size = QString());
    void Close();
    void GoToPage(int page);
    void SetZoomParam(const TPdfZoomParam& param);
    void SetRotation(int quarterTurns);
    void Search(const QString& text);
    void ShowSearchHit(const TPdfSearchHit& hit);
    void ShowHotAreas(bool show);
    void SetSourceList(const QList<TPdfSourceData>& list);
    int CurrentPage() const;
    int PageCount() const;
    void SetLoadingText(const QString& text);
    void ShowLoadingMessage(const QString& text, bool animate);
    void SetLoadingVisible(bool visible);

    void ScrollByKey(int key);
    void SetCurrentSource(const QString& id);
    bool SelectSource(const QString& id);
    int SelectNextSource();
    int SelectPreviousSource();
    void ScrollRatios(double& h, double& v) const;
    void SetScrollRatios(double h, double v);
    void PlaceSourceMarker(const TPdfSourceData& source);
    bool HasDiskSpaceFor(qint64 bytes);

    bool IsOpen() const { return open; }
    bool IsHotAreasShown() const { return hotAreasShown; }
    QString CurrentSourceId() const { return currentSourceId; }
    // Hands out the live list, not a copy. Copy it before calling anything that may replace
    // hotAreas while you iterate.
    const QList<TPdfSourceData>& SourceList() const { return hotAreas; }
    const TPdfSourceData& SearchRecord() const { return searchRecord; }
    // Starts as null and may change with the book, so test it and ask again after an open or a
    // close instead of storing it.
    TPdfDocument* Document() const { return document; }
    TPdfPageLayout* Layout() const;
    TLoadingWidget* LoadingWidget() const { return loadingWidget; }
    // The loading overlay with the reader's own animation.
    static TLoadingWidget* NewLoadingWidget(QWidget* parent);
    TPdfRenderCacheMgr* RenderCache() const { return renderCache; }

signals:
    void TextSelectBegin();
    void TextSelectEnd(TPdfSourceData data, bool bForward, bool bRepeat);
    void SourceClicked(QString sourceId, bool bLeftClicked);
    void CurrentSourceChange(QString sourceId);
    void SourceListChanged(QList<TPdfSourceData> list);
    void sigOpenFlag(bool open);
    void sigSetZoomValue(double zoom);
    void sigZooming(bool bZoomIn);
    void sigJumpToPage(int iPageIndex);
    void sigDragFileEnter(QString path, QString fileName);

public slots:
    void OnCheckOpenFlag();
    void onPdfDocLoadFinished();
    // Takes the item by reference, yet fits the cache manager's by-value signal, because Qt treats
    // the two argument forms alike when it matches a signal to a slot.
    void onBlockRenderFinished(const TPageRenderItem& item);
    void OnPreviewTarget();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildLayout();
    void DropDocument();
    void UpdateBars();
    void ResetBars();
    void ClearBookState();
    void OnVerticalValue(int value);
    void OnHorizontalValue(int value);
    void SyncBarsToLayout();
    void MoveBarsBy(QPointF offset);
    void ShowHotAreasFromBook();
    bool InView(const TPdfSourceData& source) const;
    void ClickHotArea(QPoint point);
    int IndexOfCurrent() const;
    int Reveal();
    static void StepBar(QScrollBar* bar, int delta);

    // The selection is kept as an id and not as a position in hotAreas, so reordering the list
    // does not by itself move it to another record.
    QString currentSourceId;
    QScrollBar* horizontalBar = nullptr;
    QScrollBar* verticalBar = nullptr;
    TPdfDocument* document = nullptr;
    TPdfDocLoader* loader = nullptr;
    TPdfRenderCacheMgr* renderCache = nullptr;
    TPdfSourceData searchRecord;
    QList<TPdfSourceData> hotAreas;
    // The map does not own its keys: an entry must go when its button is deleted, or a dangling
    // pointer stays behind. Iteration follows the buttons' addresses, not the order in which they
    // were added.
    QMap<QPushButton*, QString> markers;
    TPdfHotAreaModel* hotAreaModel = nullptr;
    bool open = false;
    bool dragging = false;
    bool hotAreasShown = false;
    // Starts at 0, not at the -1 that a TPdfSearchHit starts with, so the number alone does not
    // tell whether a book is open.
    int currentPage = 0;
    QString filePath;
    QBrush background;
    TLoadingWidget* loadingWidget = nullptr;
    TAbstractFile* file = nullptr;
};
