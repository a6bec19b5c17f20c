#pragma once

#include <QString>

class QApplication;
class QWidget;

// The set-up the page render programs share.
namespace TRenderSetUp {
// What the program's start loads, for the English UI: the program folder's English translation,
// the default skin (resources/default.rcc), every built-in style sheet and the program's font.
void SetUp(QApplication& app);
// Every built-in style sheet, in name order, as the program loads them.
void LoadStyleSheets(QApplication& app);
// The folder after "--out", made when missing; empty (after the usage line) when not given.
QString OutDir(const QApplication& app, const char* program);
// Grabs the widget once pending events are handled; says what it wrote. With TAVELO_LOOK_CHECK set
// the grab is also checked (TLookCheck): each problem is written to standard error as
// "look: <file>: <problem>" and makes the result false.
bool Save(QWidget* widget, const QString& path);
} // namespace TRenderSetUp
