#include "libplayer/TCallbackMsgManage.h"

#include "libplayer/TProcessInstance.h"

#include <QMetaObject>

namespace libplayer {

TCallbackMsgManage* TCallbackMsgManage::Instance()
{
    return TProcessInstance<TCallbackMsgManage>::Get();
}

bool TCallbackMsgManage::Register(QObject* receiver, const char* method)
{
    if (!receiver || !method)
        return false;
    m_receivers.insert(receiver, TReceiver{receiver, QByteArray(method)});
    return true;
}

bool TCallbackMsgManage::Unregister(QObject* receiver)
{
    const auto it = m_receivers.find(receiver);
    if (it == m_receivers.end())
        return false;
    // An entry whose receiver was destroyed belongs to an earlier object at this address.
    const bool alive = !it->receiver.isNull();
    m_receivers.erase(it);
    return alive;
}

void TCallbackMsgManage::Notify(int nMsgType, const QVariant& data, int ntype)
{
    // A slot may register or unregister receivers, or delete one, while the message goes round.
    const QHash<QObject*, TReceiver> snapshot = m_receivers;
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it) {
        // Skipped when destroyed or unregistered by an earlier slot of this round.
        QObject* receiver = it->receiver.data();
        if (!receiver || !m_receivers.contains(it.key()))
            continue;
        QMetaObject::invokeMethod(receiver, it->method.constData(), Qt::DirectConnection, Q_ARG(int, nMsgType),
                                  Q_ARG(QVariant, data), Q_ARG(int, ntype));
    }
}

} // namespace libplayer
