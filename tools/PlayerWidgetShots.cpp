// Renders libplayer's audio and video player widgets in the three styles, and the loading
// widget in its states, to PNG files: player_widget_shots OUTDIR (run offscreen or under
// xvfb-run).
#include "libplayer/TAudioPlayerWidget.h"
#include "libplayer/TAudioTrackWidget.h"
#include "libplayer/TBasePlayerInterface.h"
#include "libplayer/TLoadingWidget.h"
#include "libplayer/TPlayerWidgetBuilder.h"
#include "libplayer/TPlayerWidgetFactory.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QTextStream>
#include <QVBoxLayout>
#include <memory>

namespace {

// Pending events are handled first, so that layout and show events have taken effect before the
// grab. A failure is printed and returned, not fatal.
bool Save(QWidget& widget, const QString& path)
{
    QCoreApplication::processEvents();
    const bool saved = widget.grab().save(path);
    QTextStream(stdout) << (saved ? "wrote " : "failed ") << path << '\n';
    return saved;
}

// One player in a host window of the given size, in a given state.
bool ShootPlayer(const QString& dir, int mode, int uiStyle, const QString& state)
{
    // The host is declared before the player, so the player is destroyed first and takes itself
    // off the host's list of children. The other way round, both the host and the unique_ptr would
    // delete it.
    QWidget host;
    host.resize(mode == 0 ? QSize(640, 360) : QSize(800, 450));
    host.setStyleSheet(QStringLiteral("background:#1b2433;"));
    std::unique_ptr<libplayer::TBasePlayerInterface> widget(
        libplayer::TPlayerWidgetFactory::Create(&host, uiStyle, mode));
    libplayer::TPlayerWidgetBuilder::Instance().Build(widget.get());
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget->GetFrame());
    host.show();
    if (state == QLatin1String("playing")) {
        widget->SetControlsEnabled(true);
        widget->SetDuration(215);
        widget->SetPlayingState(true);
        widget->SetPosition(0);
        widget->SetPosition(1000);
        // The cast gives null for the video widget, so only the audio player has its track widget
        // driven.
        if (auto* audio = qobject_cast<libplayer::TAudioPlayerWidget*>(widget.get()))
            audio->GetTrackWidget()->onChangeTrack();
    } else if (state == QLatin1String("loading")) {
        widget->ShowLoading(true);
    } else {
        // Any state other than "playing" and "loading" ends up here.
        widget->ShowError(QStringLiteral("network error or the file is missing"));
    }
    // Mode 0, style 2 and state "error" give "audio-style2-error.png".
    const QString name = QStringLiteral("%1-style%2-%3.png")
                             .arg(mode == 0 ? QStringLiteral("audio") : QStringLiteral("video"))
                             .arg(uiStyle)
                             .arg(state);
    return Save(host, QDir(dir).filePath(name));
}

// Shows the loading widget alone in a strip 500 by 32, with the state set before the host is
// shown.
bool ShootLoading(const QString& dir, const QString& text, bool loading, const QString& name)
{
    QWidget host;
    host.setStyleSheet(QStringLiteral("background:#1b2433;"));
    host.resize(500, 32);
    libplayer::TLoadingWidget widget(&host);
    widget.ShowState(text, loading);
    host.show();
    return Save(host, QDir(dir).filePath(name));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The exit code is 2 for a missing argument, and 1 when the folder can't be made or an image
    // fails.
    if (argc < 2) {
        QTextStream(stderr) << "usage: player_widget_shots OUTDIR\n";
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        QTextStream(stderr) << "cannot make " << dir << '\n';
        return 1;
    }
    bool ok = true;
    for (int mode : {0, 1}) {
        for (int uiStyle : {0, 1, 2}) {
            // The call stands before "&& ok" so that it runs even after a failure; the other way
            // round, one failed image would skip all later ones. Two modes, three styles and three
            // states make 18 images, and the loading widget adds two.
            for (const char* state : {"playing", "loading", "error"})
                ok = ShootPlayer(dir, mode, uiStyle, QLatin1String(state)) && ok;
        }
    }
    ok = ShootLoading(dir, QString(), true, QStringLiteral("loading-spinner.png")) && ok;
    ok = ShootLoading(dir, QStringLiteral("network error or the file is missing"), false,
                      QStringLiteral("loading-text.png"))
         && ok;
    return ok ? 0 : 1;
}
