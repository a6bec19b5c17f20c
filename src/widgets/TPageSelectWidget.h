#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// Pager under the program's paged lists: previous and next, the first and the last page, a
// window of up to five page numbers around the current page with "..." where pages are
// skipped, and a field to jump to a page. Every redraw announces the current page through
// PageChanged; the owning list loads the page it is told.
class TPageSelectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TPageSelectWidget(QWidget* parent = nullptr);

    int GetPageCount() const { return pageCount; }
    int GetCurrentPage() const { return currentPage; }
    // Ignored when unchanged or outside 1 to 999; lowers the current page when needed.
    void SetPageCount(int count);
    // Ignored when unchanged or outside 1 to the page count.
    void SetCurrentPage(int page);

signals:
    void PageChanged(int page);

public slots:
    void OnButtonsClicked();

private:
    static constexpr int kWindowSize = 5;

    QPushButton* AddPageButton(QHBoxLayout* layout, const QString& text, int width);
    QLabel* AddLabel(QHBoxLayout* layout, const QString& text);
    void BuildGoControls(QHBoxLayout* layout);
    void ConnectClicks();
    void ResetRow();
    void Refresh();
    void GoToTypedPage();
    void SetCurrentAndRefresh(int page);

    int pageCount = 1;
    int currentPage = 1;
    QPushButton* previousButton = nullptr;
    QPushButton* firstPageButton = nullptr;
    QLabel* leftEllipsis = nullptr;
    QPushButton* windowButtons[kWindowSize] = {};
    QLabel* rightEllipsis = nullptr;
    QPushButton* lastPageButton = nullptr;
    QPushButton* nextButton = nullptr;
    QLineEdit* pageField = nullptr;
    QPushButton* goButton = nullptr;
};
