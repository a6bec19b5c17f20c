#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace platform {

// What plays a Flash movie inside a widget. Load starts a local movie; false when there is no
// player at all. Stop pauses. Refused comes when the player cannot play a loaded movie.
class IFlashControl : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The widget that shows the movie; made at the first Load, then kept. Null before.
    virtual QWidget* View() const = 0;
    virtual bool Load(const QString& path) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void Unload() = 0;

signals:
    void Refused();
    // The movie's first frame is up.
    void Started();
};

using TFlashControlFactory = std::function<std::unique_ptr<IFlashControl>(QWidget* parent)>;

// Before the application object: the scheme the movie page and its files are served under.
void RegisterFlashScheme();
// Ruffle in a web view, its files taken from ruffleDir (the package's "ruffle.js" and the rest).
std::unique_ptr<IFlashControl> CreateFlashControl(QWidget* parent, const QString& ruffleDir);

} // namespace platform
