#include "player/TFileVersionWidget.h"

TFileVersionWidget::TFileVersionWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFileVersionWidget"));
}

void TFileVersionWidget::SetInfo(const QList<TZavFileInfo>& files, const TZavCode& code)
{
    m_files = files;
    m_code = code;
}
