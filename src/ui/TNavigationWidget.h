#pragma once

#include "ui/ENavigationItemType.h"
#include "web/EJsRequestType.h"
#include "widgets/TQssWidget.h"

#include <QByteArray>

// The column on the left of the main window. Its entries come later; the window already keeps
// its selection in step with the page shown.
class TNavigationWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TNavigationWidget(QWidget* parent = nullptr);

    // The highlighted entry, -1 when none is.
    int CheckedItem() const { return m_checked; }

signals:
    void RequestLogin();

public slots:
    void SetChecked(ENavigationItemType type);
    void UnCheckAll();
    QByteArray OnJsRequested(EJsRequestType type, QByteArray param);

private:
    int m_checked = -1;
};
