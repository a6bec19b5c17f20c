/*
 * Routes the loading and error states to one loading widget inside the frame; CreateWidgets must
 * run before ShowLoading or ShowError, because m_loading is null until then.
 */
#include "libplayer/TStandInPlayerWidget.h"

#include "libplayer/TLoadingWidget.h"

#include <QFrame>

namespace libplayer {

TStandInPlayerWidget::TStandInPlayerWidget(QWidget* parent, int uiStyle, int mode)
    : TBasePlayerInterface(parent, uiStyle, mode)
{
}

void TStandInPlayerWidget::CreateWidgets()
{
    m_loading = new TLoadingWidget(GetFrame());
    m_loading->ShowState(QString(), false);
}

void TStandInPlayerWidget::ShowLoading(bool loading)
{
    m_loading->ShowState(QString(), loading);
}

void TStandInPlayerWidget::ShowError(const QString& text)
{
    m_loading->ShowState(text, false);
}

} // namespace libplayer
