#pragma once

#include <QImage>
#include <QStringList>

class QWidget;

// What a person would take for an unfinished window, judged on the pixels of a grab of it: a visible
// button with no text and no icon whose face shows nothing (no style-sheet image either), and a
// label, button or read-only text whose text is less than 4.5:1 in contrast against what is behind
// it. Disabled labels and buttons are left out, as inactive controls need no contrast.
namespace TLookCheck {
// The WCAG contrast ratio of two colours, 1 to 21.
double ContrastRatio(QRgb a, QRgb b);
// The lowest contrast a text may have.
constexpr double kMinimumContrast = 4.5;
// The problems in the widget tree under top, one line each; the grab is top->grab().
QStringList Problems(QWidget* top, const QImage& grab);
} // namespace TLookCheck
