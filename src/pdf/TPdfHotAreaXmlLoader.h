/*
 * Declares the XML source of hot areas, whose records have the same kind and page coordinates as
 * those of TPdfHotAreaModel.
 */
#pragma once

#include "pdf/TPdfSourceData.h"

#include <QList>
#include <QString>

class QXmlStreamReader;
class TPdfPageLayout;

// Hot areas from a "HotAreaList" XML file.
class TPdfHotAreaXmlLoader
{
public:
    TPdfHotAreaXmlLoader(const QString& path, TPdfPageLayout* layout);

    QList<TPdfSourceData> SourceList() const { return mList; }
    int State() const { return mState; }
    void Clear() { mList.clear(); }
    bool Load(const QString& path = QString());

private:
    TPdfSourceData ReadArea(QXmlStreamReader& xml) const;
    void ReadPoints(const QString& text, TPdfSourceData& data) const;

    QList<TPdfSourceData> mList;
    QString mPath;
    // Becomes 2 once a file has been opened and stays so; it says nothing about the XML being well
    // formed.
    int mState = 0;
    TPdfPageLayout* mLayout = nullptr;
};
