#pragma once

#include <QByteArray>
#include <QString>

// Where the text viewer sends what it does not show itself: office documents go to the office
// viewer, by their suffix.

// A suffix the viewer shows itself: one that occurs anywhere in its list text
// "|TXT|C|CPP|…|BAT|", compared without regard to case (so "h", "ML" and "" pass too).
bool IsViewableTextSuffix(const QString& suffix);
// A suffix of the office viewer's map (doc, docx, xls, xlsx, ppt, pptx, mmp, mmpx), any case.
bool IsOfficeSuffix(const QString& suffix);
// Reads a local office document (at most 1 GiB) and hands it on with its suffix as it stands;
// any other file is not read. False when nothing was opened.
bool OpenOfficeFile(const QString& path);
bool OpenOfficeDocument(const QByteArray& bytes, const QString& suffix);
// Ends the office viewer's programs of earlier documents.
void CloseOfficeDocuments();
