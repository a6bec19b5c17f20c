/*
 * Takes the place of a real player behind IMediaPlayer and notes the calls as text lines, so a
 * test can compare their sequence. Each object enters a static list when built and leaves it when
 * destroyed, which lets a test find players that other code created. Messages go the other way
 * through Send, into one callback table shared by the players, with the mode telling which of them
 * spoke.
 */
#pragma once

#include "libplayer/IMediaPlayer.h"
#include "libplayer/TCallbackMsgManage.h"

#include <QFile>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <vector>

// A libplayer player without playback: it records the calls, writes a cache file and its
// record as a download would, and speaks through libplayer's own callback table.
class TFakeMediaPlayer : public IMediaPlayer
{
public:
    TFakeMediaPlayer(QWidget* parent, int mode) : m_parent(parent), m_mode(mode) { Players().push_back(this); }
    // Without this a destroyed player would stay in the list, and OfMode would read through a
    // dangling pointer.
    ~TFakeMediaPlayer() override { Players().erase(std::find(Players().begin(), Players().end(), this)); }

    // Every fake alive, oldest first.
    static std::vector<TFakeMediaPlayer*>& Players()
    {
        // A static inside an inline function is one object for the whole program, however many
        // sources include this header.
        static std::vector<TFakeMediaPlayer*> players;
        return players;
    }
    // With several players of one mode the oldest wins; null when there is none.
    static TFakeMediaPlayer* OfMode(int mode)
    {
        for (TFakeMediaPlayer* player : Players()) {
            if (player->m_mode == mode)
                return player;
        }
        return nullptr;
    }

    bool Play(const QString& filePath, const QString& strSavePath, const QString&, const qint64& durationMs,
              const qint64& qFileSize) override
    {
        calls << QStringLiteral("Play %1 %2 %3").arg(filePath).arg(durationMs).arg(qFileSize);
        savePath = strSavePath;
        // A save path "a.mp4" yields "a.mp4" and "a.mp4_rec", both with the same six bytes. A file
        // that cannot be opened is skipped, and Play still returns true.
        for (const QString& path : QStringList{strSavePath, strSavePath + QStringLiteral("_rec")}) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("cached");
        }
        return true;
    }
    void Reserved(int) override {}
    bool RegisterCallback(QObject* receiver, const char* method) override
    {
        return libplayer::TCallbackMsgManage::Instance()->Register(receiver, method);
    }
    bool UnregisterCallback(QObject* receiver) override
    {
        calls << QStringLiteral("Unregister");
        return libplayer::TCallbackMsgManage::Instance()->Unregister(receiver);
    }
    void TogglePlay() override { calls << QStringLiteral("TogglePlay"); }
    void Stop() override { calls << QStringLiteral("Stop"); }
    // The flag is noted as a digit: true gives "SetPlaying 1".
    void SetPlaying(bool play) override { calls << QStringLiteral("SetPlaying %1").arg(play); }
    void SetPrevEnabled(bool enabled) override { calls << QStringLiteral("Prev %1").arg(enabled); }
    void SetNextEnabled(bool enabled) override { calls << QStringLiteral("Next %1").arg(enabled); }

    // A message of this player to every registered receiver.
    void Send(int type, const QVariant& data) { libplayer::TCallbackMsgManage::Instance()->Notify(type, data, m_mode); }

    QWidget* Parent() const { return m_parent; }

    QStringList calls;
    QString savePath;

private:
    QWidget* m_parent = nullptr;
    int m_mode = 0;
};
