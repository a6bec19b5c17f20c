#include "libplayer/TBasePlayerInterface.h"

#include <QFrame>
#include <QVBoxLayout>

namespace libplayer {

TBasePlayerInterface::TBasePlayerInterface(QWidget* parent, int uiStyle, int mode) : m_uiStyle(uiStyle), m_mode(mode)
{
    m_frame = new QFrame(parent);
    m_frame->setObjectName(QStringLiteral("BasicMainFrame"));
    if (parent)
        m_frame->resize(parent->size());
    m_frameLayout = new QVBoxLayout(m_frame);
    m_frameLayout->setContentsMargins(0, 0, 0, 0);
    m_frameLayout->setSpacing(0);
}

// The frame belongs to the caller's widget and stays with it.
TBasePlayerInterface::~TBasePlayerInterface() = default;

} // namespace libplayer
