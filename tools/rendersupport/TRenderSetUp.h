#pragma once

#include <QString>

class QApplication;
class QWidget;

// The set-up the page render programs share.
namespace TRenderSetUp {
// Every built-in style sheet, in name order, as the program loads them.
void LoadStyleSheets(QApplication& app);
// The folder after "--out", made when missing; empty (after the usage line) when not given.
QString OutDir(const QApplication& app, const char* program);
// Grabs the widget once pending events are handled; says what it wrote.
bool Save(QWidget* widget, const QString& path);
} // namespace TRenderSetUp
