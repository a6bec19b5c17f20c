/*
 * Draws a palette of fixed colours and reports the one that is clicked. BuildCells works out a
 * rectangle for each colour once, and painting, hovering and clicking all use that same list, so
 * what is drawn and what reacts stay together. A click emits sigSelected and closes the pop-up,
 * and hiding it in whatever way emits sigHidden, so a listener hears of the choice before the end.
 */
#include "player/TColorPickerPopup.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Listed row by row, kColumns to a row, as BuildCells places them by index.
const char* const kThemeColors[] = {
    "#ffffff", "#000000", "#eeece1", "#1f497d", "#4f81bd", "#c0504d", "#9bbb59", "#8064a2", "#4bacc6", "#f79646",
    "#f2f2f2", "#7f7f7f", "#ddd9c3", "#c6d9f0", "#dbe5f1", "#f2dcdb", "#ebf1dd", "#e5e0ec", "#dbeef3", "#fdeada",
    "#d8d8d8", "#595959", "#c4bd97", "#8db3e2", "#b8cce4", "#e5b9b7", "#d7e3bc", "#ccc1d9", "#b7dde8", "#fbd5b5",
    "#bfbfbf", "#3f3f3f", "#938953", "#548dd4", "#95b3d7", "#d99694", "#c3d69b", "#b2a2c7", "#92cddc", "#fac08f",
    "#a5a5a5", "#262626", "#494429", "#17365d", "#366092", "#953734", "#76923c", "#5f497a", "#31859b", "#e36c09",
    "#7f7f7f", "#0c0c0c", "#1d1b10", "#0f243e", "#244061", "#632423", "#4f6128", "#3f3151", "#205867", "#974806",
};
const char* const kStandardColors[] = {
    "#c00000", "#ff0000", "#ffc000", "#ffff00", "#92d050", "#00b050", "#00b0f0", "#0070c0", "#002060", "#7030a0",
};
const int kColumns = 10;
const int kPitch = 20;
const int kCellSize = 16;
const int kLeft = 8;
const int kThemeTop = 28;

} // namespace

TColorPickerPopup::TColorPickerPopup(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setMouseTracking(true);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);
    // Comes before UpdateSize, which takes the height from the colour lists filled here.
    BuildCells();
    UpdateSize();
}

void TColorPickerPopup::BuildCells()
{
    m_themeColors.clear();
    m_standardColors.clear();
    m_cells.clear();
    for (const char* name : kThemeColors)
        m_themeColors << QString::fromLatin1(name);
    for (const char* name : kStandardColors)
        m_standardColors << QString::fromLatin1(name);
    const int total = m_themeColors.size() + m_standardColors.size();
    // 60 theme and 10 standard colours make 7 rows, so this is 7 * 20 + 8 = 148. The last theme
    // row ends at 28 + 5 * 20 + 16 = 144, just above it.
    m_standardTop = total / kColumns * kPitch + 8;
    for (int i = 0; i < m_themeColors.size(); ++i) {
        // Index 23 is column 3 of row 2, so its cell starts at x = 8 + 60 = 68 and y = 28 + 40 =
        // 68.
        const QRectF rect(kLeft + (i % kColumns) * kPitch, kThemeTop + (i / kColumns) * kPitch, kCellSize, kCellSize);
        m_cells.append({QColor(m_themeColors.at(i)), rect});
    }
    for (int j = 0; j < m_standardColors.size(); ++j) {
        // The 23 pixels leave room for the heading band, which covers 149 to 168; the cells start
        // at 171.
        const QRectF rect(kLeft + (j % kColumns) * kPitch, m_standardTop + 23 + (j / kColumns) * kPitch, kCellSize,
                          kCellSize);
        m_cells.append({QColor(m_standardColors.at(j)), rect});
    }
}

void TColorPickerPopup::UpdateSize()
{
    // The last column ends at 8 + 9 * 20 + 16 = 204, which leaves the left margin of 8 on the
    // right as well. The height is 7 * 20 + 59 = 199, below the standard cells' end at 187.
    resize(212, (m_themeColors.size() + m_standardColors.size()) / kColumns * kPitch + 59);
}

void TColorPickerPopup::DrawCell(QPainter* painter, const QRectF& rect, const QString& text, bool selected)
{
    painter->save();
    painter->setPen(selected ? Qt::blue : Qt::black);
    painter->setBrush(selected ? QColor(Qt::yellow) : QColor(Qt::lightGray));
    painter->drawRect(rect);
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
}

void TColorPickerPopup::mousePressEvent(QMouseEvent* event)
{
    // A Qt::Popup window also receives presses outside itself, and these close it without a
    // choice.
    if (!rect().contains(event->pos())) {
        close();
        return;
    }
    for (const TColorCell& cell : qAsConst(m_cells)) {
        // Cells are 16 wide at a pitch of 20, so a press in the gap between them matches none and
        // leaves the pop-up open.
        if (cell.rect.contains(event->pos())) {
            m_color = cell.color;
            // Emitted before close(), which leads to sigHidden; the other way round, a listener
            // waiting for the end would still hold the old colour.
            emit sigSelected(m_color);
            close();
            return;
        }
    }
}

void TColorPickerPopup::mouseMoveEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    // The highlight follows the cursor only through painting, so each move paints again;
    // PaintHover looks up the position itself.
    repaint();
}

void TColorPickerPopup::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit sigHidden();
}

void TColorPickerPopup::PaintHeadings(QPainter* painter)
{
    const QColor band(QStringLiteral("#dde7ee"));
    painter->fillRect(QRect(3, 5, width() - 8, 19), band);
    painter->fillRect(QRect(3, m_standardTop + 1, width() - 8, 19), band);
    QFont font(QStringLiteral("Arial"), 8);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(QColor(QStringLiteral("#1e307f")));
    painter->drawText(QRect(10, 5, width(), 19), Qt::AlignLeft | Qt::AlignVCenter, tr("Theme color"));
    painter->drawText(QRect(10, m_standardTop + 1, width(), 19), Qt::AlignLeft | Qt::AlignVCenter,
                      tr("Standard color"));
}

void TColorPickerPopup::PaintHover(QPainter* painter)
{
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    for (const TColorCell& cell : qAsConst(m_cells)) {
        if (!cell.rect.contains(cursor))
            continue;
        QPen pen(QColor(QStringLiteral("#faa843")), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The 2-pixel pen runs 2 pixels outside the cell and so covers 1 to 3 pixels beyond its
        // edge, clear of the colour and of the neighbour 4 pixels away.
        painter->drawRect(cell.rect.adjusted(-2, -2, 2, 2));
        // Shown after the paint: a tool tip raised inside it would paint again within it.
        const QString name = cell.color.name();
        // Without this test each mouse move within a cell would queue the same tip again.
        if (!QToolTip::isVisible() || QToolTip::text() != name) {
            QMetaObject::invokeMethod(
                this, [this, name] { QToolTip::showText(QCursor::pos() + QPoint(0, 5), name, this); },
                Qt::QueuedConnection);
        }
        return;
    }
}

void TColorPickerPopup::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawRect(0, 0, width() - 1, height() - 1);
    PaintHeadings(&painter);
    for (const TColorCell& cell : qAsConst(m_cells))
        painter.fillRect(cell.rect, cell.color);
    // Painted last, so that the outline lies over the cells and the background.
    PaintHover(&painter);
}
