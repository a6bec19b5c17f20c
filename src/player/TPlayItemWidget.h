#pragma once

#include "content/THotAreaPageNode.h"

#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

// Base of the player page's plug-ins, one per media category. The page makes each plug-in once,
// with its stacked widget as parent, and drives it only through these operations; the order of
// the virtual operations is part of the interface (the PDF reader's plug-in derives from it too).
class TPlayItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TPlayItemWidget(QStackedWidget* parent);

    // Lower-case suffixes without the dot; read once by the page right after construction.
    virtual QStringList SupportedFormats() = 0;
    // The page has made this plug-in current; it does not look at the result.
    virtual bool Play(const QString& url, qint64 size) = 0;
    virtual void TogglePlay() = 0;
    // Releases what the item holds; safe when nothing plays.
    virtual bool Stop();
    virtual int GetType();
    virtual void ShowHotArea(const THotAreaPageNode& node, const QString& zavcode);
    virtual void HideHotArea();
    virtual void Reserved(int a, int b, int c, int d, int e);
    virtual bool IsPaused();
    virtual void SetPlaying(bool play);

    QStackedWidget* HomeContainer() const { return m_home.data(); }
    // What the page says of a media file the player gave up on.
    static QString CannotPlayText();

signals:
    // The item played to its end.
    void Finish();
    // The item cannot be played or shown; the page shows text (when not empty) and goes on.
    void Failed(const QString& text);
    // An item whose opening may fail (a book) is on show.
    void Shown();
    void FullScreen();
    void NormalScreen();

public slots:
    // Back into the stack the plug-in was made in, as a plain child.
    void OnNormalScreen();
    void OnFullScreen();

private:
    QPointer<QStackedWidget> m_home;
};
