#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace libplayer {

template <typename T> class TProcessInstance;

// The process-wide table of host receivers: each message of every player goes to every
// registered receiver's slot (int nMsgType, QVariant data, int ntype), invoked by name on the
// calling thread. Receivers are held by guarded pointer with a copy of the slot name, so one
// destroyed while registered is skipped, and a slot may (un)register during delivery.
// GUI thread only.
class TCallbackMsgManage : public QObject
{
    Q_OBJECT
public:
    static TCallbackMsgManage* Instance();

    // False when either is null; a receiver registered again gets the new name.
    bool Register(QObject* receiver, const char* method);
    // False when the receiver is not registered.
    bool Unregister(QObject* receiver);
    void Notify(int nMsgType, const QVariant& data, int ntype);

private:
    friend class TProcessInstance<TCallbackMsgManage>;
    TCallbackMsgManage() = default;

    struct TReceiver {
        QPointer<QObject> receiver;
        QByteArray method;
    };

    QHash<QObject*, TReceiver> m_receivers;
};

} // namespace libplayer
