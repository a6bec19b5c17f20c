#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/TZAVSupportParam.h"

// Entry of the support library. A client calls Create once at start-up, before it uses any
// other class of the library, and Release once before it exits, on the same thread.
class CORETOOLS_EXPORT TZAVSupport
{
public:
    // Keeps a copy of param; only a record with a client type and non-blank organisation,
    // application and version opens the library's settings, builds its folders and reads the
    // skin folder. A record that is refused still clears the earlier one.
    static void Create(TZAVSupportParam param);
    // Ends the library's services; settings, folders and the kept record stay usable.
    static void Release();

    TZAVSupport& operator=(const TZAVSupport& other);
};
