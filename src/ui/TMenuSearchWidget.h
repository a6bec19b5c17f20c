#pragma once

#include "ui/ESearchType.h"
#include "widgets/TQssWidget.h"

class QComboBox;
class QLineEdit;

// The menu bar's search box: what to look for (goods or a store) and the text.
class TMenuSearchWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TMenuSearchWidget(QWidget* parent = nullptr);

    QComboBox* TypeBox() const { return m_type; }
    QLineEdit* TextEdit() const { return m_text; }

signals:
    void Search(ESearchType type, QString text);

public slots:
    void OnBtnSearchClicked();
    void OnTypeChanged(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QComboBox* m_type = nullptr;
    QLineEdit* m_text = nullptr;
};
