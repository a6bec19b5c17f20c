/*
 * Appends log lines to a run file and a monthly file and echoes them to the debug output. OnInit
 * must come first, since it opens the streams that the other slots write to; a file that could not
 * be opened leaves a null stream and is skipped.
 */
#include "app/TLogThreadObj.h"

#include "platform/DebugOutput.h"

#include <QDir>
#include <QFileInfo>

TLogThreadObj::TLogThreadObj(const QString& runLogPath, const QString& monthlyLogPath)
    : m_runLogPath(runLogPath), m_monthlyLogPath(monthlyLogPath)
{
}

TLogThreadObj::~TLogThreadObj()
{
    // Streams go before their files, because a QTextStream flushes into its device when destroyed.
    m_runStream.reset();
    m_monthlyStream.reset();
    if (m_runFile.isOpen())
        m_runFile.close();
    if (m_monthlyFile.isOpen())
        m_monthlyFile.close();
}

std::unique_ptr<QTextStream> TLogThreadObj::OpenStream(QFile& file, const QString& path)
{
    // The folders belong to the application object; a missing one is not recreated here.
    if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists())
        return nullptr;
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return nullptr;
    auto stream = std::make_unique<QTextStream>(&file);
    stream->setCodec("UTF-8");
    return stream;
}

void TLogThreadObj::OnInit()
{
    m_runStream = OpenStream(m_runFile, m_runLogPath);
    m_monthlyStream = OpenStream(m_monthlyFile, m_monthlyLogPath);
}

void TLogThreadObj::OnSeparateRun()
{
    // Separates this run from the previous ones in the month's file.
    if (!m_monthlyStream)
        return;
    for (int i = 0; i < 4; ++i) {
        *m_monthlyStream << '\n';
        m_monthlyStream->flush();
    }
}

void TLogThreadObj::OnLog(const QString& msg)
{
    for (QTextStream* stream : {m_runStream.get(), m_monthlyStream.get()}) {
        if (!stream)
            continue;
        *stream << msg << '\n';
        // Flushed line by line, so that text does not linger in the stream's buffer if the process
        // ends abruptly.
        stream->flush();
    }
    platform::DebugOutput(msg.toStdString());
}
