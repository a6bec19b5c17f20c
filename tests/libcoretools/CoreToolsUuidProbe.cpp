#include "libcoretools/TZAVCommonSettings.h"
#include "libcoretools/TZAVSupport.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"

#include <QCoreApplication>
#include <cstdio>

// Starts the library as the main program does and prints this installation's client identifier,
// so a test can compare what separate processes see.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TZAVSupport::Create(MainProgramRecord());
    std::printf("%s\n", qPrintable(TZAVCommonSettings::ClientUUID()));
    TZAVSupport::Release();
    return 0;
}
