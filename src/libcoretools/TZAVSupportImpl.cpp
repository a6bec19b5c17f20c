/*
 * Keeps the client's start-up record and runs the start-up and release steps of the other library
 * objects. Create checks the record, stores it, then opens the settings, builds the folders and
 * loads the skins; Release ends the services but leaves the record. ClientFlag and SystemName look
 * up the kept client type in a fixed table.
 */
#include "libcoretools/TZAVSupportImpl.h"

#include "libcoretools/TZAVCollectImpl.h"
#include "libcoretools/TZAVDirImpl.h"
#include "libcoretools/TZAVFeedback.h"
#include "libcoretools/TZAVLoggerImpl.h"
#include "libcoretools/TZAVMD5.h"
#include "libcoretools/TZAVMonitorImpl.h"
#include "libcoretools/TZAVRegeditImpl.h"
#include "libcoretools/TZAVSkinImpl.h"
#include "libcoretools/TZAVVersion.h"

namespace {

struct TClientTypeRow {
    int clientType;
    const char* clientFlag;
    const char* systemName;
};

// Accepts does not consult this table: a non-zero type without a row still starts the library, but
// its flag and system name are empty.
const TClientTypeRow kClientTypes[] = {
    {11, "Tavelo", "Tavelo_client_win"},
};

const TClientTypeRow* FindClientType(int clientType)
{
    for (const TClientTypeRow& row : kClientTypes) {
        if (row.clientType == clientType)
            return &row;
    }
    return nullptr;
}

} // namespace

TZAVSupportParam& TZAVSupportImpl::Kept()
{
    static TZAVSupportParam kept;
    return kept;
}

const TZAVSupportParam& TZAVSupportImpl::Param()
{
    return Kept();
}

bool TZAVSupportImpl::Accepts(const TZAVSupportParam& param)
{
    // Trimming serves only this test, so a name of spaces alone is refused. The reserved text and
    // the skin folder are not checked.
    return param.clientType != 0 && !param.organization.trimmed().isEmpty() && !param.application.trimmed().isEmpty()
           && !param.version.trimmed().isEmpty();
}

void TZAVSupportImpl::Create(const TZAVSupportParam& param)
{
    // Emptied before param is checked, so param must not be a reference to the kept record itself.
    Kept() = TZAVSupportParam();
    if (!Accepts(param))
        return;
    Kept() = param;
    // Names are used untrimmed: a client that passes spaces gets folders with spaces.
    TZAVRegeditImpl::Instance().Open(param.organization, param.application);
    TZAVDirImpl::Instance().Build(param.application);
    if (!param.skinDir.isEmpty())
        TZAVSkinImpl::Instance().LoadSkins(param.skinDir);
}

void TZAVSupportImpl::Release()
{
    // The kept record, the settings and the folder paths outlive Release, so a later Create
    // behaves as a second one.
    TZAVLoggerImpl::Instance().Stop();
    TZAVSkinImpl::Instance().Reset();
    TZAVMonitorImpl::Instance().Release();
    TZAVFeedback::Instance().Release();
    TZAVVersion::Instance().Release();
    TZAVCollectImpl::Instance().Release();
    TZAVMD5::Instance().Release();
}

QString TZAVSupportImpl::ClientFlag()
{
    const TClientTypeRow* row = FindClientType(Kept().clientType);
    return row ? QString::fromLatin1(row->clientFlag) : QString();
}

QString TZAVSupportImpl::SystemName()
{
    const TClientTypeRow* row = FindClientType(Kept().clientType);
    return row ? QString::fromLatin1(row->systemName) : QString();
}
