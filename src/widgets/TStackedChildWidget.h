#pragma once

#include "widgets/TQssWidget.h"

#include <QUrl>

// Base of every page the page host shows. The host knows its pages only through these
// operations: it asks CanGoBack/CanGoForward before using its own history, calls Stop and
// Leave on the page it leaves, Enter on the page it makes current, then Load with the URL,
// and Close on every page when the main window closes. A page overrides only what it needs;
// an override of Load that wants the stored URL and the signal calls the base Load.
class TStackedChildWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TStackedChildWidget(QWidget* parent = nullptr);

    virtual bool CanGoBack();
    virtual bool CanGoForward();
    virtual void GoBack();
    virtual void GoForward();
    virtual void Load(const QUrl& url);
    virtual void Stop();
    virtual void Enter();
    virtual void Leave();
    virtual void Close();

    QUrl GetUrl() const { return url; }

signals:
    // Emitted by every base Load, also when the URL did not change.
    void UrlChanged(QUrl url);

private:
    QUrl url;
};
