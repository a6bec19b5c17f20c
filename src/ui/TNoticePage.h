#pragma once

#include "widgets/TStackedChildWidget.h"

class QLabel;

// What the page host shows where a page cannot be: a sentence in the middle of the content area
// saying why (no usable server address, the web engine refused), so the area is never left blank.
class TNoticePage : public TStackedChildWidget
{
    Q_OBJECT
public:
    explicit TNoticePage(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;

private:
    QLabel* m_text = nullptr;
};
