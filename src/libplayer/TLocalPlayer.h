#pragma once

#include "libplayer/TIOPlayer.h"

namespace libplayer {

class TLocalFileIO;

// Plays local files: the input is prepared synchronously on the GUI thread.
class TLocalPlayer : public TIOPlayer
{
    Q_OBJECT
public:
    TLocalPlayer(TLocalFileIO* input, AV::AVPlayer* player);

    void Play(const QString& filePath, const QString& strSavePath, const QString& key,
              const qint64& qFileSize) override;
    void Pause() override;
    void Stop() override;

public slots:
    void OnPrepareFinished(QString strUrl);
};

} // namespace libplayer
