/*
 * Turns the bytes of an office document into a PDF with a LibreOffice child process and shows the
 * result in a window. openDocument ends the previous job, opens the window, writes the bytes into
 * a fresh job folder and starts the converter; from there the work goes on in slots. A timeout
 * kills the process group, and the finish that follows reports the failure. m_process, m_window
 * and m_job describe the one current job, and closeAllServer clears all three.
 */
#include "player/TOfficeAppManager.h"

#include "app/TInstanceHolder.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/qt/TGroupProcess.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

namespace {

TInstanceHolder<TOfficeAppManager> g_instance;

const int kDefaultTimeoutMs = 120000;
const int kTailBytes = 4096;
const char kProfileName[] = "profile";

// Unset, not a number, zero or negative, the variable gives way to the default of 120000 ms, two
// minutes.
int TimeoutMs()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("TAVELO_TEST_OFFICE_TIMEOUT_MS", &ok);
    return ok && value > 0 ? value : kDefaultTimeoutMs;
}

// Looked up for every document, so an office suite installed meanwhile is found.
QString ConverterProgram()
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return program;
}

QString RandomName()
{
    // Padded to 16 hex digits so that names have one length: 255 becomes "00000000000000ff".
    quint64 value = QRandomGenerator::system()->generate64();
    return QString::number(value, 16).rightJustified(16, QLatin1Char('0'));
}

// LibreOffice reads what it cannot place as plain text, so bytes that are no archive would give a
// page of noise for the suffixes whose documents are always zip archives.
bool FitsSuffix(const QByteArray& data, const QString& suffix)
{
    // "docx", "xlsx" and "pptx" end in x and must begin with a zip entry's signature; "doc" passes
    // with whatever bytes it has.
    return !suffix.endsWith(QLatin1Char('x')) || data.startsWith("PK\x03\x04");
}

// A converter may exit with 0 and leave no file, so the result itself is looked at. A missing file
// cannot be opened and counts as no PDF.
bool IsPdf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

} // namespace

TOfficeAppManager* TOfficeAppManager::Instance()
{
    return g_instance.Get([] { return new TOfficeAppManager(); });
}

void TOfficeAppManager::Shutdown()
{
    g_instance.Reset();
}

TOfficeAppManager::TOfficeAppManager()
{
    for (const char* suffix : {"doc", "docx", "xls", "xlsx", "ppt", "pptx"})
        m_suffixes.insert(QLatin1String(suffix), true);
    // The program's own document types; nothing here converts them.
    m_suffixes.insert(QStringLiteral("mmp"), false);
    m_suffixes.insert(QStringLiteral("mmpx"), false);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &TOfficeAppManager::OnTimedOut);
}

TOfficeAppManager::~TOfficeAppManager()
{
    closeAllServer();
}

QStringList TOfficeAppManager::Suffixes()
{
    return {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"), QStringLiteral("xlsx"),
            QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("mmp"), QStringLiteral("mmpx")};
}

QString TOfficeAppManager::MissingText()
{
    return tr("Office documents are shown with LibreOffice, which is not installed.");
}

// Also 0 while a process object exists but its program is not running.
qint64 TOfficeAppManager::ConverterPid() const
{
    return m_process ? m_process->processId() : 0;
}

bool TOfficeAppManager::openDocument(const QByteArray& data, const QString& suffix)
{
    const QString lower = suffix.toLower();
    // Tested before closeAllServer, so a refused suffix leaves the document on show alone. Unknown
    // suffixes and those mapped to false both end here, without a DocumentFinished signal.
    if (!m_suffixes.value(lower, false))
        return false;
    closeAllServer();
    const QString program = ConverterProgram();
    // Opened before the remaining checks, because each failure below puts its message into this
    // window.
    OpenWindow(lower);
    if (program.isEmpty()) {
        qWarning() << "TOfficeAppManager: neither soffice nor libreoffice is on the path";
        m_window->ShowMessage(MissingText());
        emit DocumentFinished(false);
        return false;
    }
    if (!FitsSuffix(data, lower)) {
        Fail(QStringLiteral("the bytes are no document of this type"));
        return false;
    }
    QString input;
    // The order matters: MakeJob sets m_job, from which StartConverter takes its working, output
    // and profile folders.
    if (!MakeJob(data, lower, &input) || !StartConverter(program, input)) {
        Fail(QStringLiteral("the conversion could not be started"));
        return false;
    }
    return true;
}

QString TOfficeAppManager::OfficeDir()
{
    const QString runtime = QString::fromStdString(platform::PrivateRuntimeDir());
    if (runtime.isEmpty())
        return QString();
    const QString office = runtime + QStringLiteral("/office");
    if (!platform::MakePrivateDir(office.toStdString()))
        return QString();
    // Runs once per manager, before its first job folder is made, so whatever is found was left by
    // something earlier.
    if (!m_oldJobsGone) {
        m_oldJobsGone = true;
        RemoveOldJobs(office);
    }
    return office;
}

void TOfficeAppManager::RemoveOldJobs(const QString& officeDir)
{
    // Plain files are not listed and stay. The profile folder is kept for later conversions to use
    // again.
    const QStringList names = QDir(officeDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        if (name != QLatin1String(kProfileName))
            QDir(officeDir + QLatin1Char('/') + name).removeRecursively();
    }
}

bool TOfficeAppManager::MakeJob(const QByteArray& data, const QString& suffix, QString* input)
{
    const QString office = OfficeDir();
    if (office.isEmpty())
        return false;
    const QString job = office + QLatin1Char('/') + RandomName();
    const QString profile = office + QLatin1Char('/') + QLatin1String(kProfileName);
    if (!platform::MakePrivateDir(job.toStdString()) || !platform::MakePrivateDir(profile.toStdString()))
        return false;
    // Set before the write, so that closeAllServer also removes a folder whose document could not
    // be written.
    m_job = job;
    *input = job + QStringLiteral("/document.") + suffix;
    return platform::WritePrivateFile(input->toStdString(), data.toStdString());
}

bool TOfficeAppManager::StartConverter(const QString& program, const QString& input)
{
    // The profile lies beside the job folder, not in it, and so outlives the job.
    const QString profile = QFileInfo(m_job).path() + QLatin1Char('/') + QLatin1String(kProfileName);
    // A profile of our own: under the user's, a running LibreOffice would take the job and write nothing.
    const QStringList arguments{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                                QStringLiteral("--headless"),
                                QStringLiteral("--norestore"),
                                QStringLiteral("--convert-to"),
                                QStringLiteral("pdf"),
                                QStringLiteral("--outdir"),
                                m_job,
                                input};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Temporary files of the converter land in the job folder and go when it is removed.
    environment.insert(QStringLiteral("TMPDIR"), m_job);
    m_process = new platform::TGroupProcess(this);
    m_process->setProcessEnvironment(environment);
    // Error output is merged in, so that KeepTail collects it as well for the log line in Fail.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setWorkingDirectory(m_job);
    connect(m_process, &QProcess::readyRead, this, &TOfficeAppManager::KeepTail);
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &TOfficeAppManager::onProcessFinished);
    // Cleared before the start, so that no output or timeout of the previous job is put down to
    // this one.
    m_tail.clear();
    m_timedOut = false;
    m_process->start(program, arguments, QIODevice::ReadOnly);
    // Blocks for up to ten seconds. The conversion's own time limit starts to count after that.
    if (!m_process->waitForStarted(10000))
        return false;
    m_timeout.start(TimeoutMs());
    return true;
}

void TOfficeAppManager::OpenWindow(const QString& suffix)
{
    m_window = new TOfficeDocumentWindow(QStringLiteral("document.") + suffix);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_window, &TOfficeDocumentWindow::Closed, this, &TOfficeAppManager::OnWindowClosed);
    m_window->show();
}

void TOfficeAppManager::KeepTail()
{
    if (!m_process)
        return;
    m_tail += m_process->readAll();
    // The end of the output is kept: 4000 bytes held and 500 read make 4500, of which the first
    // 404 are dropped.
    if (m_tail.size() > kTailBytes)
        m_tail = m_tail.right(kTailBytes);
}

void TOfficeAppManager::OnTimedOut()
{
    if (!m_process)
        return;
    // Set before the kill, because onProcessFinished reads it to tell a timeout from a converter
    // that failed by itself.
    m_timedOut = true;
    m_process->KillGroup();
}

void TOfficeAppManager::onProcessFinished(int exitCode)
{
    // A finish of a process that is no longer the current one must not touch the present job. A
    // plain call, without a sender, returns here too.
    auto* process = qobject_cast<platform::TGroupProcess*>(sender());
    if (!process || process != m_process)
        return;
    // Must come before m_process is set to null, since KeepTail reads the last output through it.
    KeepTail();
    m_timeout.stop();
    const QProcess::ExitStatus status = process->exitStatus();
    qDebug() << "TOfficeAppManager::onProcessFinished" << exitCode << status;
    m_process = nullptr;
    // Not deleted directly: this slot runs inside the process's own signal.
    process->deleteLater();
    // LibreOffice names its output after the input's base name, so document.docx becomes
    // document.pdf.
    const QString pdf = m_job + QStringLiteral("/document.pdf");
    // Asked first, because a killed converter would also meet the next condition and be logged
    // with the wrong reason.
    if (m_timedOut)
        Fail(QStringLiteral("the conversion took too long"));
    else if (status != QProcess::NormalExit || exitCode != 0 || !IsPdf(pdf))
        Fail(QStringLiteral("the conversion gave no PDF"));
    else if (m_window)
        emit DocumentFinished(m_window->ShowPdf(pdf, m_factory));
}

// The window stays open with the message, and the job folder stays until closeAllServer runs.
void TOfficeAppManager::Fail(const QString& why)
{
    qWarning().noquote() << "TOfficeAppManager:" << why << "; converter output:" << QString::fromUtf8(m_tail);
    if (m_window)
        m_window->ShowMessage(TOfficeDocumentWindow::FailureText());
    emit DocumentFinished(false);
}

void TOfficeAppManager::OnWindowClosed()
{
    // The window deletes itself once its close event is over.
    m_window = nullptr;
    // With m_window already null, closeAllServer skips its delete; otherwise the window would be
    // destroyed inside its own closeEvent.
    closeAllServer();
}

// Can be called with nothing open. The process ends before the folder is removed, so that it does
// not write into a folder being deleted.
void TOfficeAppManager::closeAllServer()
{
    qDebug() << "TOfficeAppManager::closeAllServer";
    m_timeout.stop();
    if (m_process) {
        platform::TGroupProcess* process = m_process;
        m_process = nullptr;
        // Without this the finish seen by waitForFinished would reach onProcessFinished while the
        // process is being deleted here.
        process->disconnect(this);
        process->KillGroup();
        process->waitForFinished(2000);
        delete process;
    }
    if (m_window) {
        TOfficeDocumentWindow* window = m_window;
        m_window = nullptr;
        window->disconnect(this);
        delete window;
    }
    // An empty path must not get through: QDir takes it for the current directory, which would
    // then be removed.
    if (!m_job.isEmpty())
        QDir(m_job).removeRecursively();
    m_job.clear();
}
