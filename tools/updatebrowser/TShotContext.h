#pragma once

#include <QString>

class TFakeServices;
class TMainWindow;
class QWidget;

// What every group of shots gets: the output folder, the running stand-in (server.ini and the
// support library's addresses point at it) and the shown main window.
class TShotContext
{
public:
    TShotContext(const QString& outDir, TFakeServices& fake, TMainWindow& window)
        : m_outDir(outDir), m_fake(fake), m_window(window)
    {
    }

    TFakeServices& Fake() const { return m_fake; }
    TMainWindow& Window() const { return m_window; }
    QString OutDir() const { return m_outDir; }
    // Grabs the widget into OUT/name once pending events are handled; a failure is counted.
    bool Save(QWidget* widget, const QString& name);
    int Failures() const { return m_failures; }
    void Fail(const QString& why);

private:
    QString m_outDir;
    TFakeServices& m_fake;
    TMainWindow& m_window;
    int m_failures = 0;
};
