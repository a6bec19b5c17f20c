#include "ui/TNavigationWidget.h"

#include <QDebug>

TNavigationWidget::TNavigationWidget(QWidget* parent) : TQssWidget(parent)
{
    setObjectName(QStringLiteral("NavigationWidget"));
    setFixedWidth(220);
}

void TNavigationWidget::SetChecked(ENavigationItemType type)
{
    // The two captions are never highlighted.
    if (type < ENavStore || type > ENavCart)
        return;
    m_checked = type;
}

void TNavigationWidget::UnCheckAll()
{
    m_checked = -1;
}

QByteArray TNavigationWidget::OnJsRequested(EJsRequestType type, QByteArray param)
{
    Q_UNUSED(param);
    qDebug() << "TNavigationWidget::OnJsRequested" << static_cast<int>(type);
    return QByteArray();
}
