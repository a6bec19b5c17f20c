#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QTableWidget;
class TPageSelectWidget;

// The rule the download page's lists share: a table whose rows fill its visible height at 30
// pixels a row (new rows hidden), a page selector below it, and a refresh that counts the whole
// list, sets the page count and fills the rows of the current page.
class TPagedTableWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30;

    QTableWidget* Table() const { return m_table; }
    TPageSelectWidget* PageSelector() const { return m_pages; }
    QWidget* ToolBar() const { return m_toolBar; }

    // The row number within a page: 01, 02, ...
    static QString RowNumber(int row);
    static QString FileTypeText(int zavType);
    // "tavelo://localdir?dir=" and the download folder's UTF-8 bytes, percent-encoded.
    static QUrl DownloadDirLink();

public slots:
    void OnUpdate();
    void OnGotoPage(int page);

protected:
    TPagedTableWidget(const QStringList& headers, QWidget* parent);

    // The tool bar's box, to which each list adds its controls.
    QHBoxLayout* ToolBarLayout() const { return m_toolBarLayout; }
    // "Open download directory" and its tip, as the two lists that have them show them.
    QPushButton* AddOpenDirControls();
    // Stretches one column (-1: the last section).
    void SetStretchColumn(int column);
    void SetColumnWidths(const QList<int>& widths);
    void FollowHeight();

    // The whole list's size; a list may keep what it queried for the fill that follows.
    virtual int CountEntries() = 0;
    // Fills the rows with the entries from list index start on, showing those rows.
    virtual void FillPage(int start) = 0;
    // Column 0 is numbered already; the row is hidden afterwards.
    virtual void AppendRow(int row) = 0;
    virtual void RemovingRow(int row) { Q_UNUSED(row) }
    virtual void SetColumns() = 0;

    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_toolBar = nullptr;
    QHBoxLayout* m_toolBarLayout = nullptr;
    QTableWidget* m_table = nullptr;
    TPageSelectWidget* m_pages = nullptr;
    int m_fills = 0;
};
