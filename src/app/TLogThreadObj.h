#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QTextStream>
#include <memory>

// Writes log lines on the log thread: to this run's log, to the monthly log and to the
// debugger output. Every line is flushed at once so the files survive a crash.
class TLogThreadObj : public QObject
{
    Q_OBJECT
public:
    // An empty path (or one whose folder is missing) leaves that file out.
    TLogThreadObj(const QString& runLogPath, const QString& monthlyLogPath);
    ~TLogThreadObj() override;

public slots:
    void OnInit();
    // Four empty lines in the monthly log before the lines of a run.
    void OnSeparateRun();
    void OnLog(const QString& msg);

private:
    static std::unique_ptr<QTextStream> OpenStream(QFile& file, const QString& path);

    std::unique_ptr<QTextStream> m_runStream;
    std::unique_ptr<QTextStream> m_monthlyStream;
    QFile m_runFile;
    QFile m_monthlyFile;
    QString m_runLogPath;
    QString m_monthlyLogPath;
};
