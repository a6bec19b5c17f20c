#pragma once

#include <QByteArray>
#include <QEvent>

// A Qt event carrying a byte array, for crossing threads without a connection.
class TCustomEvent : public QEvent
{
public:
    explicit TCustomEvent(int type);
    ~TCustomEvent() override;

    QByteArray& GetData() { return m_data; }
    void SetData(const QByteArray& data) { m_data = data; }

private:
    QByteArray m_data;
};
