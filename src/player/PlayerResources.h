#pragma once

// The player's built-in pictures (":/images/…", ":/ImageViewer/…") live in this static library,
// whose resource object the linker drops unless something registers it: call before using them.
void InitPlayerResources();

class QWidget;
class TLoadingWidget;
// The viewers' loading overlay with the player's own spinner.
TLoadingWidget* NewLoadingWidget(QWidget* parent);
