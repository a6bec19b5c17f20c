#pragma once

#include "library/ELoginStatus.h"
#include "widgets/TIconTextIconWidget.h"

// Who is logged in, in the menu bar: the portrait (or the anonymous icon), "Unlogin" or the
// user's name, and the drop-down mark of the account pop-up.
class TMenuLoginWidget : public TIconTextIconWidget
{
    Q_OBJECT
public:
    explicit TMenuLoginWidget(QWidget* parent = nullptr);

    void SetStatus(ELoginStatus status);
    int GetStatus() const { return m_status; }

    QString WidgetName() override { return QString(); }
    QString LeftIconName() override { return QStringLiteral("AnonymousLabel"); }
    QSize LeftIconSize() override { return QSize(26, 26); }
    QString TextName() override;
    QString RightIconName() override { return QStringLiteral("ArrowDownLabel"); }
    QSize RightIconSize() override { return QSize(10, 7); }

private:
    int m_status = LoginNone;
};
