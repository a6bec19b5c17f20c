/*
 * Reads hot areas from an XML file with a streaming parser and turns each HotArea element into a
 * record. Load walks the document, ReadArea consumes one element up to its end tag, and ReadPoints
 * converts its coordinates with the page height from the layout.
 */
#include "pdf/TPdfHotAreaXmlLoader.h"

#include "pdf/TPdfHotAreaModel.h"
#include "pdf/TPdfPageLayout.h"

#include <QFile>
#include <QXmlStreamReader>

TPdfHotAreaXmlLoader::TPdfHotAreaXmlLoader(const QString& path, TPdfPageLayout* layout) : mPath(path), mLayout(layout)
{
}

// An empty path means the one already held. A new path drops the areas of the old file first. If
// the file cannot be opened, the answer tells whether an earlier load got that far.
bool TPdfHotAreaXmlLoader::Load(const QString& path)
{
    if (!path.isEmpty() && path != mPath) {
        mPath = path;
        mList.clear();
    }
    QFile file(mPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return mState == 2;
    mState = 2;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("HotArea"))
            mList.append(ReadArea(xml));
    }
    // Malformed XML ends the loop but not the result: areas read before the error stay in the
    // list.
    return true;
}

TPdfSourceData TPdfHotAreaXmlLoader::ReadArea(QXmlStreamReader& xml) const
{
    TPdfSourceData data;
    data.SetKind(TPdfSourceData::KindHotArea);
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("HotArea"))
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        // The name refers to the reader's own data, so it is compared before readElementText moves
        // the reader on.
        const QStringRef name = xml.name();
        if (name == QLatin1String("Suffix"))
            data.SetSuffix(xml.readElementText());
        else if (name == QLatin1String("PageNo"))
            data.SetPage(xml.readElementText().toInt() - 1);
        else if (name == QLatin1String("FillRule"))
            data.SetFillRule(xml.readElementText().toInt());
        else if (name == QLatin1String("Points"))
            ReadPoints(xml.readElementText(), data);
    }
    return data;
}

// Needs the page to be set already, so PageNo must precede Points in the file.
void TPdfHotAreaXmlLoader::ReadPoints(const QString& text, TPdfSourceData& data) const
{
    const QStringList values = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<QPoint> points;
    const int page = data.Page();
    if (mLayout && page >= 0 && page < mLayout->PageCount()) {
        const double height = mLayout->PageRect(page).height();
        // Six numbers make one point, and an incomplete tail is ignored: 14 values give two
        // points. The first pair goes last, where the model puts the anchor.
        for (int i = 0; i + 6 <= values.size(); i += 6) {
            auto v = [&](int k) { return values.at(i + k).trimmed().toInt(); };
            points << TPdfHotAreaModel::PagePoint(height, v(2), v(3)) << TPdfHotAreaModel::PagePoint(height, v(4), v(5))
                   << TPdfHotAreaModel::PagePoint(height, v(0), v(1));
        }
    }
    data.AddPath(points);
    data.BuildPath();
}
