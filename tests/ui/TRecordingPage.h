#pragma once

#include "widgets/TStackedChildWidget.h"

#include <QStringList>
#include <QUrl>

#include <initializer_list>

class TCenterWidget;

// A list of texts from plain literals (the build forbids the implicit conversion).
inline QStringList TextList(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

// A page that writes down every operation the page host calls on it, as "Enter", "Load <url>"…
// canGoBack/canGoForward make it claim a history of its own.
class TRecordingPage : public TStackedChildWidget
{
    Q_OBJECT
public:
    explicit TRecordingPage(const QString& name) : m_name(name) { setObjectName(name); }

    // Registers a recording page under each of the eight names; made counts the pages made.
    static void RegisterAll(TCenterWidget* host, int* made = nullptr);

    bool CanGoBack() override { return canGoBack; }
    bool CanGoForward() override { return canGoForward; }
    void GoBack() override { calls << QStringLiteral("GoBack"); }
    void GoForward() override { calls << QStringLiteral("GoForward"); }
    void Load(const QUrl& url) override
    {
        calls << QStringLiteral("Load ") + url.toString();
        TStackedChildWidget::Load(url);
    }
    void Stop() override { calls << QStringLiteral("Stop"); }
    void Enter() override { calls << QStringLiteral("Enter"); }
    void Leave() override { calls << QStringLiteral("Leave"); }
    void Close() override { calls << QStringLiteral("Close"); }

    QString Name() const { return m_name; }

    QStringList calls;
    bool canGoBack = false;
    bool canGoForward = false;

private:
    QString m_name;
};
