#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Receives the links handed to QDesktopServices (setUrlHandler), which nothing should call.
class TUrlHandlerSpy : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};
