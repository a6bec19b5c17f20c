/*
 * Plays a local file by stopping the engine, having the input open the file and starting the
 * engine once the input reports success.
 */
#include "libplayer/TLocalPlayer.h"

#include "libplayer/TLocalFileIO.h"
#include "libplayer/av/AVPlayer.h"

namespace libplayer {

TLocalPlayer::TLocalPlayer(TLocalFileIO* input, AV::AVPlayer* player) : TIOPlayer(input, player)
{
    connect(input, &TMediaIO::sigPrepareFinished, this, &TLocalPlayer::OnPrepareFinished);
}

void TLocalPlayer::Play(const QString& filePath, const QString& /*strSavePath*/, const QString& /*key*/,
                        const qint64& /*qFileSize*/)
{
    // Set before PrepareData, which emits sigPrepareFinished during the call; StartPlaying
    // compares the two paths.
    m_url = filePath;
    Stop();
    emit sigMediaIsLoading();
    m_input->PrepareData(filePath, QString(), QString(), 0);
}

void TLocalPlayer::Pause()
{
    m_player->pause(true);
}

void TLocalPlayer::Stop()
{
    // The engine is stopped before its file is closed.
    m_player->stop();
    m_input->Stop();
}

void TLocalPlayer::OnPrepareFinished(QString strUrl)
{
    StartPlaying(strUrl, "TLocalPlayer::OnPrepareFinished");
}

} // namespace libplayer
