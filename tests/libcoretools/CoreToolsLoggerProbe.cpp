#include "libcoretools/TZAVLogger.h"
#include "libcoretools/TZAVSupport.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"

#include <QCoreApplication>

// Starts the library's logger in the given folder and ends with qFatal, so a test can check that
// the fatal line reached the file before the abort.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 1;
    TZAVSupport::Create(MainProgramRecord(QStringLiteral("App")));
    TZAVLogger::SetLogSavePath(QString::fromLocal8Bit(argv[1]));
    TZAVLogger::StartLogger(ELoggerLevel::Info);
    qFatal("fatal line of the probe");
    return 0;
}
