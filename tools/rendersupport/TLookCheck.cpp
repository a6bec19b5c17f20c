/*
 * Finds faint text and blank buttons by measuring the pixels of a grab against the live widget
 * tree it came from. Problems walks the tree, Visible turns a widget into the rectangle seen of
 * it, and TextArea narrows that to the text. StrongestContrast then compares the pixels there with
 * the colour Dominant finds most often. These rectangles are in grab pixels, so the device pixel
 * ratio is already applied when they reach the image. The tree must still have the layout it had
 * when grabbed.
 */
#include "tools/rendersupport/TLookCheck.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <cmath>

namespace TLookCheck {
namespace {
// Undoes the sRGB curve, giving linear light from 0 to 1. Values up to 10 take the straight part
// (10 / 255 = 0.0392); 128 takes the power and gives about 0.216.
double Channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb c)
{
    return 0.2126 * Channel(qRed(c)) + 0.7152 * Channel(qGreen(c)) + 0.0722 * Channel(qBlue(c));
}

// The most frequent colour of the area: what is behind the text or inside the button.
QRgb Dominant(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int bestCount = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = image.pixel(x, y) | 0xff000000u;
            const int n = ++counts[c];
            // On a tie the colour that reached the count first stays.
            if (n > bestCount) {
                bestCount = n;
                best = c;
            }
        }
    }
    return best;
}

// The strongest contrast of any pixel of the area against its dominant colour, and how many pixels
// stand out from it at all.
double StrongestContrast(const QImage& image, const QRect& area, int* distinct = nullptr)
{
    // The maximum is taken because smoothed glyph edges blend into the background; the core of a
    // stroke comes nearest to the real text colour.
    const QRgb behind = Dominant(image, area);
    double strongest = 1.0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double ratio = ContrastRatio(image.pixel(x, y) | 0xff000000u, behind);
            strongest = qMax(strongest, ratio);
            // Leaves out faint shading: on white, grey 230 gives about 1.25 and is not counted,
            // grey 220 gives about 1.37 and is.
            if (ratio >= 1.3)
                ++count;
        }
    }
    if (distinct)
        *distinct = count;
    return strongest;
}

// The widget's rectangle in the grab, cut by every ancestor up to top (scroll areas, frames).
QRect Visible(QWidget* w, QWidget* top, const QImage& grab)
{
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (QWidget* p = w == top ? nullptr : w->parentWidget(); p && p != top; p = p->parentWidget())
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    r &= top->rect();
    const qreal ratio = grab.devicePixelRatio();
    // Position and size are rounded separately, so the far edge can pass the true one: at ratio
    // 1.5, x 3 and width 11 become 5 and 17, ending at 22 instead of 21. The last cut keeps the
    // result inside the image.
    QRect pixels(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio), qRound(r.height() * ratio));
    return pixels & grab.rect();
}

QString Name(QWidget* w)
{
    const QString name = w->objectName();
    return QLatin1String(w->metaObject()->className()) + (name.isEmpty() ? QString() : QLatin1Char('#') + name);
}

QString Shown(const QString& text)
{
    QString one = text.simplified();
    if (one.size() > 40)
        one = one.left(37) + QStringLiteral("...");
    return QLatin1Char('"') + one + QLatin1Char('"');
}

// Where the text of the widget lies in the grab, with a margin of background, cut to what is seen.
QRect TextArea(QWidget* w, QWidget* top, const QRect& visible, const QImage& grab, const QString& text)
{
    QRect inside = w->contentsRect();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // Wrapped or rich text keeps the whole contents rectangle, as one line's metrics would not
        // tell where it lies.
        if (!label->wordWrap() && label->textFormat() != Qt::RichText && !Qt::mightBeRichText(text))
            inside = w->style()->itemTextRect(w->fontMetrics(), inside, label->alignment(), true, text);
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        // Starts past the indicator, so that a strong check mark does not pass for readable text.
        inside.setLeft(inside.left() + w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w));
    } else if (qobject_cast<QAbstractButton*>(w)) {
        QRect line(QPoint(0, 0), w->fontMetrics().size(Qt::TextShowMnemonic, text));
        line.moveCenter(inside.center());
        inside = line & inside;
    }
    inside.translate(w->mapTo(top, QPoint(0, 0)));
    const qreal ratio = grab.devicePixelRatio();
    const QRect area(qRound(inside.x() * ratio), qRound(inside.y() * ratio), qRound(inside.width() * ratio),
                     qRound(inside.height() * ratio));
    // The margin helps the background outnumber the glyph pixels, which Dominant relies on.
    return area.adjusted(-2, -2, 2, 2) & visible;
}
} // namespace

// The order of the colours does not matter. Black on white gives 1.05 / 0.05 = 21, equal colours
// give 1.
double ContrastRatio(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QStringList Problems(QWidget* top, const QImage& grab)
{
    QStringList problems;
    const QImage image = grab.convertToFormat(QImage::Format_RGB32);
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    // A window's mask dims what lies under it on purpose, while a dialog is open.
    QList<QPair<QWidget*, QRect>> masks;
    // Masks are gathered before any widget is judged, since a mask can come later in the list than
    // what it covers.
    for (QWidget* w : qAsConst(widgets)) {
        if (w != top && w->objectName() == QLatin1String("MaskWidget") && w->isVisible())
            masks.append({w, Visible(w, top, grab)});
    }
    // Any overlap leaves the widget out, but a mask's own children, such as a dialog placed on it,
    // are still judged.
    auto masked = [&masks](QWidget* w, const QRect& r) {
        for (const auto& mask : masks) {
            if (mask.first != w && !mask.first->isAncestorOf(w) && mask.second.intersects(r))
                return true;
        }
        return false;
    };
    for (QWidget* w : qAsConst(widgets)) {
        if (w->window() != top->window() || !w->isVisibleTo(top) || !w->isVisible())
            continue;
        const QRect visible = Visible(w, top, grab);
        if (visible.width() < 4 || visible.height() < 4 || masked(w, visible))
            continue;
        QString text;
        bool judged = false;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            // Check boxes and radio buttons are not tested here, since they draw an indicator even
            // without text.
            if (text.trimmed().isEmpty() && button->icon().isNull()
                && (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w))) {
                // The inset keeps the button's border from counting as content.
                const QRect face = visible.width() > 8 && visible.height() > 8 ? visible.adjusted(2, 2, -2, -2)
                                                                               : visible;
                int distinct = 0;
                StrongestContrast(image, face, &distinct);
                // One pixel in a hundred must stand out, and at least 3: a 100 x 30 button has a
                // 96 x 26 face and needs 24.
                if (distinct < qMax(3, face.width() * face.height() / 100))
                    problems << Name(w) + QStringLiteral(": a button with no text, no icon and no image");
                continue;
            }
            judged = w->isEnabled();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            judged = w->isEnabled() && label->pixmap(Qt::ReturnByValue).isNull() && !label->movie();
        } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
            text = edit->toPlainText();
            judged = edit->isReadOnly();
        }
        if (!judged || text.trimmed().isEmpty())
            continue;
        QRect area = TextArea(w, top, visible, grab, text);
        // The viewport leaves the frame and scroll bars out of the measurement.
        if (auto* edit = qobject_cast<QTextEdit*>(w))
            area = Visible(edit->viewport(), top, grab);
        if (area.width() < 2 || area.height() < 2)
            continue;
        const double contrast = StrongestContrast(image, area);
        // Exactly 4.5 passes. The message rounds, so 4.496 is reported as 4.50:1.
        if (contrast < kMinimumContrast)
            problems << Name(w) + QLatin1Char(' ') + Shown(text)
                            + QStringLiteral(": contrast %1:1").arg(contrast, 0, 'f', 2);
    }
    return problems;
}
} // namespace TLookCheck
