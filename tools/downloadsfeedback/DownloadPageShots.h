#pragma once

#include <QString>

// The download page's three tabs, with goods and downloads made up in the real managers:
// downloads_awaiting.png, downloads_downloading.png (tasks in states 2, 6, 7 with bar and speed,
// 9 and 13) and downloads_downloaded.png. Goods files are made in scratch.
bool RenderDownloadPage(const QString& out, const QString& scratch);
