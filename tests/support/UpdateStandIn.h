#pragma once

#include "libcoretools/TZAVSupport.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"
#include "tests/support/CoreToolsFakeServices.h"

// For tests and tools that show the main window: the support library runs with the program's
// start-up record, and the program's update check asks the stand-in, which answers "no new
// version" until its SetVersions says otherwise.
inline void PointUpdateCheckAt(const TFakeServices& fake)
{
    TZAVSupport::Create(MainProgramRecord());
    PointCommonAddressesAt(fake);
}
