#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace AV {

// A media input the playback engine reads every byte through: the engine never opens a path or
// URL itself. read may block until the bytes are there; it answers the count copied, 0 at the end
// of the media and -1 on failure. seek positions are counted from the start. Called from the
// engine's reading thread.
class MediaIO : public QObject
{
    Q_OBJECT
public:
    explicit MediaIO(QObject* parent = nullptr);
    ~MediaIO() override;

    virtual QString name() const = 0;
    void setUrl(const QString& url);
    QString url() const { return m_url; }
    virtual const QStringList& protocols() const;
    virtual bool isSeekable() const = 0;
    virtual bool isWritable() const { return false; }
    virtual qint64 read(char* data, qint64 maxSize) = 0;
    virtual qint64 write(const char* data, qint64 maxSize);
    virtual bool seek(qint64 offset, int from = SEEK_SET) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 size() const = 0;
    virtual bool isVariableSize() const { return false; }
    // The engine gives the input up: a blocked read returns at once and later reads fail.
    virtual void cancelRead() {}

    // The engine's calls into an input pass this gate, so that an input can end them before it
    // goes: Enter fails once the gate is closed; Close cancels the reads and waits for the calls
    // inside to leave.
    class Gate
    {
    public:
        bool Enter();
        void Leave();
        void Close(MediaIO* io);

    private:
        std::mutex m_lock;
        std::condition_variable m_left;
        int m_inside = 0;
        bool m_closed = false;
    };
    std::shared_ptr<Gate> gate() const { return m_gate; }

protected:
    virtual void onUrlChanged() {}
    // Every input calls this first in its destructor, while its own members still exist.
    void closeGate();

private:
    QString m_url;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

} // namespace AV
