#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The hot-area toggle, the key-word entry and the search button of the tool bar. The toggle's
// state is shared by every instance.
class TPdfSearchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TPdfSearchWidget(QWidget* parent = nullptr);

    // The shared toggle goes back to off (a new book is shown without its areas).
    static void ResetHotAreaToggle();
    static bool HotAreaToggle();
    void Clear();

signals:
    void sigSearchText(QString text);
    void sigZavBtnClicked(bool show);
    void sigSearchNextIndex();

public slots:
    void OnSearchTextChanged(const QString& text);
    void OnBtnClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* searchLabel = nullptr;
    QPushButton* hotAreaButton = nullptr;
    QLineEdit* keyEdit = nullptr;
    QPushButton* searchButton = nullptr;
    QString currentText;
};
