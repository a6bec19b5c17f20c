/*
 * Loads a shared library at run time, looks up its C functions by name and passes calls on to one
 * parser object that it creates there. Instance makes the process-wide object on first use, and
 * Shutdown ends it for good. Construction loads, resolves and then creates the parser; destruction
 * goes the other way. The forwarding methods test m_parser first, so without a parser they return
 * a fixed fallback instead of calling through an unresolved pointer.
 */
#include "content/MediaServerLibrary.h"

#include "app/TCommonApp.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <mutex>

namespace {
// Guards creation and release only; calls made through the returned pointer run outside it.
std::mutex g_instanceMutex;
std::unique_ptr<MediaServerLibrary> g_instance;
// Set at the first attempt, whatever its outcome, so a failed load is not retried.
bool g_made = false;
} // namespace

MediaServerLibrary* MediaServerLibrary::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_made) {
        g_made = true;
        g_instance = std::make_unique<MediaServerLibrary>(DefaultLibraryPath());
    }
    return g_instance && g_instance->Loaded() ? g_instance.get() : nullptr;
}

// A pointer obtained from Instance dangles after this.
void MediaServerLibrary::Shutdown()
{
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // Set even if Instance never ran: a later call then finds no object and returns null instead
    // of loading again.
    g_made = true;
    g_instance.reset();
}

// An app folder of /opt/x gives /opt/x/libmediavault.so; an empty one gives an empty path, which
// the constructor leaves unset, so Load fails.
QString MediaServerLibrary::DefaultLibraryPath()
{
    const QString dir = TCommonApp::Instance()->GetAppDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/libmediavault.so");
}

MediaServerLibrary::MediaServerLibrary(const QString& libraryPath)
{
    // A relative name would be looked up along the library path: only an absolute file is loaded.
    if (!libraryPath.isEmpty() && QFileInfo(libraryPath).isAbsolute()) {
        m_library.setFileName(libraryPath);
        // Bound at load and kept out of the process's symbol table.
        m_library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    }
    if (Load() == 0)
        StartParser();
}

MediaServerLibrary::~MediaServerLibrary()
{
    Unload();
}

// T comes from the member passed in; nothing checks it against the real signature, so the declared
// pointer type must match the library's.
template <typename T> bool MediaServerLibrary::Resolve(const char* name, T* pointer)
{
    *pointer = reinterpret_cast<T>(m_library.resolve(name));
    return *pointer != nullptr;
}

int MediaServerLibrary::Load()
{
    if (m_library.fileName().isEmpty() || !m_library.load())
        return -1;
    // Lookup is by exact name, odd spellings included. The chain stops at the first missing one
    // and leaves the later pointers unresolved.
    const bool all = Resolve("createZAVParser", &m_createZAVParser)
                     && Resolve("destroyeZAVParser", &m_destroyeZAVParser) && Resolve("addPath", &m_addPath)
                     && Resolve("attachFile", &m_attachFile) && Resolve("detachFile", &m_detachFile)
                     && Resolve("handleZAVCode", &m_handleZAVCode)
                     && Resolve("handleZAVCode_UUID", &m_handleZAVCode_UUID)
                     && Resolve("getMediaStreamInfos", &m_getMediaStreamInfos)
                     && Resolve("getZAVCodeType", &m_getZAVCodeType) && Resolve("quitGameMode", &m_quitGameMode)
                     && Resolve("getErrorCode", &m_getErrorCode) && Resolve("getErrorString", &m_getErrorString)
                     && Resolve("releaseMemery", &m_releaseMemery) && Resolve("setLog", &m_setLog);
    // One missing function fails the whole load; StartParser is then skipped, and the file stays
    // mapped until Unload.
    m_loaded = all;
    return all ? 0 : -1;
}

void MediaServerLibrary::StartParser()
{
    m_parser = m_createZAVParser();
    // No log folder: no log call, so the library never writes a file at the root.
    const QString logDir = TCommonApp::Instance()->GetLogDir();
    if (m_parser && !logDir.isEmpty())
        m_setLog(m_parser, (logDir + QStringLiteral("/libmediavault.log")).toUtf8().constData());
}

void MediaServerLibrary::Unload()
{
    // The parser goes before the unload, because the code that destroys it lives in the library.
    if (m_parser && m_destroyeZAVParser)
        m_destroyeZAVParser(m_parser);
    m_parser = nullptr;
    m_loaded = false;
    if (m_library.isLoaded())
        m_library.unload();
}

bool MediaServerLibrary::AttachFile(const QByteArray& path)
{
    return m_parser && m_attachFile(m_parser, path.constData()) != 0;
}

bool MediaServerLibrary::DetachFile(const QByteArray& path)
{
    return m_parser && m_detachFile(m_parser, path.constData()) != 0;
}

bool MediaServerLibrary::HandleZavCode(int service, const QByteArray& code)
{
    return m_parser && m_handleZAVCode(m_parser, service, code.constData()) != 0;
}

bool MediaServerLibrary::HandleZavCodeUuid(int service, const QByteArray& code, const QByteArray& mediaUuid)
{
    return m_parser && m_handleZAVCode_UUID(m_parser, service, code.constData(), mediaUuid.constData()) != 0;
}

int MediaServerLibrary::GetZavCodeType()
{
    // The fallback here is 4, not 0 as in GetErrorCode.
    return m_parser ? m_getZAVCodeType(m_parser) : 4;
}

bool MediaServerLibrary::GetMediaStreamInfos(StreamInfo** infos, int* count)
{
    if (!m_parser || !infos || !count)
        return false;
    // *count is written even when the call fails, and is 0 if the library left this local
    // untouched.
    int32_t found = 0;
    const bool ok = m_getMediaStreamInfos(m_parser, infos, &found);
    *count = found;
    return ok;
}

bool MediaServerLibrary::ReleaseMemory(StreamInfo** infos)
{
    // The library receives the address of the caller's pointer, the same form GetMediaStreamInfos
    // fills.
    return m_parser && infos && m_releaseMemery(m_parser, reinterpret_cast<void**>(infos)) != 0;
}

int MediaServerLibrary::GetErrorCode()
{
    return m_parser ? m_getErrorCode(m_parser) : 0;
}

const char* MediaServerLibrary::GetErrorString()
{
    return m_parser ? m_getErrorString(m_parser) : nullptr;
}

bool MediaServerLibrary::AddPath(const QByteArray& folder)
{
    return m_parser && m_addPath(m_parser, folder.constData()) != 0;
}

bool MediaServerLibrary::QuitGameMode()
{
    return m_parser && m_quitGameMode(m_parser) != 0;
}
