#pragma once

#include "platform/qt/FlashControl.h"

#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

// The Flash movie's place on the player page: the control that plays it, made at the first movie
// and kept, or a message where no player is available or the movie cannot be played.
class TFlashPlayer : public QWidget
{
    Q_OBJECT
public:
    // An empty factory takes Ruffle from the program folder's resources/flash/ruffle.
    explicit TFlashPlayer(platform::TFlashControlFactory factory = platform::TFlashControlFactory(),
                          QWidget* parent = nullptr);
    ~TFlashPlayer() override;

    bool IsPlaying() const;
    void PlayLocalFile(const QString& path);
    void Play();
    void Stop();
    void Unload();
    void ShowMessage(const QString& text);

    QString Message() const;
    platform::IFlashControl* Control() const { return m_control.get(); }

private:
    void OnRefused();

    platform::TFlashControlFactory m_factory;
    std::unique_ptr<platform::IFlashControl> m_control;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_message = nullptr;
};
