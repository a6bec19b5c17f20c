#pragma once

#include "pdf/engine/EPdfEngineState.h"

#include <QImage>
#include <QMetaType>
#include <QRect>

class TPdfPage;

// A block render request and its result. Equality takes the first eight members only.
struct TPageRenderItem {
    int page = -1;
    int width = 0;
    int height = 0;
    int rotation = 0;
    int x = 0;
    int y = 0;
    int blockWidth = 0;
    int blockHeight = 0;
    // The request's page record; the result keeps it.
    TPdfPage* record = nullptr;
    // The rendered pixels (RGB32); null when no buffer could be had.
    QImage image;
    EPdfBlockState state = EPdfBlockState::Rendered;

    bool operator==(const TPageRenderItem& o) const
    {
        return page == o.page && width == o.width && height == o.height && rotation == o.rotation && x == o.x
               && y == o.y && blockWidth == o.blockWidth && blockHeight == o.blockHeight;
    }
    bool operator!=(const TPageRenderItem& o) const { return !(*this == o); }
    QRect BlockRect() const { return QRect(x, y, blockWidth, blockHeight); }
    // The same page and size with another block rectangle.
    TPageRenderItem WithBlock(int bx, int by, int bw, int bh) const
    {
        TPageRenderItem item = *this;
        item.x = bx;
        item.y = by;
        item.blockWidth = bw;
        item.blockHeight = bh;
        item.image = QImage();
        return item;
    }
};

Q_DECLARE_METATYPE(TPageRenderItem)
