#pragma once

#include "content/records/TLocalGoodsInfo.h"
#include "ui/TPagedTableWidget.h"

#include <QDateTime>
#include <QList>

// The download page's third tab: the goods files on this computer and the pen whose goods record
// is complete, newest file first, with how long ago each was written.
class TDownloadFinishedWidget : public TPagedTableWidget
{
    Q_OBJECT
public:
    explicit TDownloadFinishedWidget(QWidget* parent = nullptr);

    // The age column's text of a file written at time, seen at now.
    static QString AgeText(const QDateTime& time, const QDateTime& now);

public slots:
    void OnOpenLocalDownloadDir();

protected:
    int CountEntries() override;
    void FillPage(int start) override;
    void AppendRow(int row) override;
    void SetColumns() override;

private:
    // Queried by the count, used by the fill right after it.
    QList<TLocalGoodsInfo> m_files;
    bool m_filesFresh = false;
};
