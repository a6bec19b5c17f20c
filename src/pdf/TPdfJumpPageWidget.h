#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// Previous and next page, the page number entry and the page total of the tool bar. Every step
// is clamped to the book's pages; without a page count nothing is sent.
class TPdfJumpPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TPdfJumpPageWidget(QWidget* parent = nullptr);

    // Shows index as the current page and enables the buttons for it.
    void SetCurrentPage(int index);
    void SetPageCount(int count);
    void Reset();
    void FirstPage();
    void LastPage();
    void GoToIndex(int index);

    int PageCount() const { return pageCount; }
    int Current() const { return currentPage; }

signals:
    void StepToPage(int pageIndex);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PreviousPage();
    void NextPage();

    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    QLineEdit* pageEdit = nullptr;
    QLabel* totalLabel = nullptr;
    int pageCount = 0;
    int currentPage = 0;
};
