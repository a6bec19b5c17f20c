#pragma once

#include "player/TOfficeDocumentWindow.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace platform {
class TGroupProcess;
}

// Shows word-processor, spreadsheet and presentation documents in a window of its own: LibreOffice
// converts the bytes to PDF in a private job folder, with a private profile, while the window says
// so; the PDF reader the program hands in shows the result. One document at a time: the next one,
// closing the window and closeAllServer end the conversion and remove the job. GUI thread only.
class TOfficeAppManager : public QObject
{
    Q_OBJECT
public:
    static TOfficeAppManager* Instance();
    // Ends the conversion and closes the window; before the application object goes.
    static void Shutdown();
    ~TOfficeAppManager() override;

    void SetPdfWidgetFactory(TPdfWidgetFactory factory) { m_factory = std::move(factory); }
    // True once the converter runs for the document; false for suffixes without a converter, when
    // LibreOffice is missing (the window says so) or the job cannot be made.
    bool openDocument(const QByteArray& data, const QString& suffix);
    void closeAllServer();

    TOfficeDocumentWindow* Window() const { return m_window; }
    QString JobDir() const { return m_job; }
    qint64 ConverterPid() const;
    static QString MissingText();
    static QStringList Suffixes();

signals:
    // The window shows the document (true) or the failure (false).
    void DocumentFinished(bool shown);

public slots:
    void onProcessFinished(int exitCode);

private:
    TOfficeAppManager();
    QString OfficeDir();
    void RemoveOldJobs(const QString& officeDir);
    bool MakeJob(const QByteArray& data, const QString& suffix, QString* input);
    bool StartConverter(const QString& program, const QString& input);
    void OpenWindow(const QString& suffix);
    void OnTimedOut();
    void OnWindowClosed();
    void Fail(const QString& why);
    void KeepTail();

    TPdfWidgetFactory m_factory;
    QMap<QString, bool> m_suffixes; // suffix -> has a converter
    platform::TGroupProcess* m_process = nullptr;
    QPointer<TOfficeDocumentWindow> m_window;
    QString m_job;
    QByteArray m_tail;
    QTimer m_timeout;
    bool m_timedOut = false;
    bool m_oldJobsGone = false;
};
