#pragma once

#include "libpdflinks/PdfLinks.h"
#include "pdf/TPdfSourceData.h"

#include <QList>

class TAbstractFile;
class TPdfPageLayout;

// The clickable hot areas of the open book, converted from libpdflinks' parsed list.
class TPdfHotAreaModel
{
public:
    explicit TPdfHotAreaModel(TPdfPageLayout* layout);
    ~TPdfHotAreaModel();

    QList<TPdfSourceData> SourceList() const { return mList; }
    // One record per area on a page of the book; false for a list without items.
    bool SetHotAreas(ZavHotList& list);
    // Reads the book's link data through its source and fills the model; false when it has none.
    bool Load(const QString& path, TAbstractFile* file);

    // A stored point with y taken from the page's height in points (page units, y up).
    static QPoint PagePoint(double pageHeight, int x, int y);

    // What one book may have drawn, in stored points: an area above the first bound is left out,
    // and so is every area that would take its page above the second. Printed outlines need far
    // fewer; a hostile book would otherwise hold the window for seconds at every repaint.
    static const int kMaxPointsPerArea = 1024;
    static const int kMaxPointsPerPage = 4096;

private:
    TPdfPageLayout* mLayout = nullptr;
    QList<TPdfSourceData> mList;
};
