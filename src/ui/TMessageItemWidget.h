#pragma once

#include "ui/TMessageInfo.h"
#include "widgets/TQssWidget.h"

class QLabel;

// The strip the main window slides in at the bottom of the page host: a text and a "show
// detail" link. A left click inside it closes it.
class TMessageItemWidget : public TQssWidget
{
    Q_OBJECT
public:
    TMessageItemWidget(const TMessageInfo& info, QWidget* parent = nullptr);

    const TMessageInfo& Info() const { return m_info; }
    QLabel* LinkLabel() const { return m_link; }

signals:
    void Close();

private slots:
    void OnLinkActivated(const QString& link);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;

private:
    TMessageInfo m_info;
    QLabel* m_text = nullptr;
    QLabel* m_link = nullptr;
};
