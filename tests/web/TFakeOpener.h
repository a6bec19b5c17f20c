#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Receives the links handed to the desktop's opener (QDesktopServices::setUrlHandler).
class TFakeOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};
