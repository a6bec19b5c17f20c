#pragma once

#include "ui/ENavigationItemType.h"
#include "widgets/TQssWidget.h"

class QLabel;

// One entry of the navigation column (or one of its two group captions): icon, text, a red
// counter and two status icons over a highlight that shows while the entry is checked.
class TNavigationItemWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TNavigationItemWidget(ENavigationItemType type, QWidget* parent = nullptr);

    void SetItemChecked(bool checked);
    bool IsItemChecked() const { return m_checked; }
    void SetCount(int count);
    int GetCount() const { return m_count; }
    int GetType() const { return m_type; }
    void ShowDownloadingIcon();
    void HideDownloadingIcon();
    void ShowFinishedIcon();
    void HideFinishedIcon();

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void BuildLayout();

    int m_type = 0;
    bool m_checked = false;
    bool m_pressed = false;
    int m_count = 0;
    QLabel* m_highlight = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_downloading = nullptr;
    QLabel* m_finished = nullptr;
};
