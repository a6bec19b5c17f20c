#pragma once

#include "libzavx-universal/LibZOZU.h"

#include <QLibrary>
#include <QString>

// The main program's binding of libmediavault, loaded at run time from the program folder by
// absolute path (never by a bare name, whose search order could find another copy), with one
// parser for the whole run and a thin wrapper per export. Wrappers are called by the player
// manager, one at a time: from its thread, or an attach from a helper thread it joins before the
// next call. Without a parser they answer their fixed "failed" value.
class MediaServerLibrary
{
public:
    // The process-wide binding when libmediavault and all its exports were found, else null.
    static MediaServerLibrary* Instance();
    // Destroys the parser and unloads the library; later Instance() calls answer null.
    static void Shutdown();
    // The library the program loads: "libmediavault.so" in the program folder.
    static QString DefaultLibraryPath();

    // A binding of the library at libraryPath; Loaded() tells whether it is usable.
    explicit MediaServerLibrary(const QString& libraryPath);
    ~MediaServerLibrary();
    MediaServerLibrary(const MediaServerLibrary&) = delete;
    MediaServerLibrary& operator=(const MediaServerLibrary&) = delete;

    bool Loaded() const { return m_loaded; }
    // 0 when the library and every export were found, -1 otherwise.
    int Load();
    void Unload();

    bool AttachFile(const QByteArray& path);
    bool DetachFile(const QByteArray& path);
    bool HandleZavCode(int service, const QByteArray& code);
    bool HandleZavCodeUuid(int service, const QByteArray& code, const QByteArray& mediaUuid);
    int GetZavCodeType();
    bool GetMediaStreamInfos(StreamInfo** infos, int* count);
    bool ReleaseMemory(StreamInfo** infos);
    int GetErrorCode();
    const char* GetErrorString();
    bool AddPath(const QByteArray& folder);
    bool QuitGameMode();

private:
    template <typename T> bool Resolve(const char* name, T* pointer);
    void StartParser();

    QLibrary m_library;
    bool m_loaded = false;
    LibZOZU* m_parser = nullptr;

    decltype(&::createZAVParser) m_createZAVParser = nullptr;
    decltype(&::destroyeZAVParser) m_destroyeZAVParser = nullptr;
    decltype(&::addPath) m_addPath = nullptr;
    decltype(&::attachFile) m_attachFile = nullptr;
    decltype(&::detachFile) m_detachFile = nullptr;
    decltype(&::handleZAVCode) m_handleZAVCode = nullptr;
    decltype(&::handleZAVCode_UUID) m_handleZAVCode_UUID = nullptr;
    decltype(&::getMediaStreamInfos) m_getMediaStreamInfos = nullptr;
    decltype(&::getZAVCodeType) m_getZAVCodeType = nullptr;
    decltype(&::quitGameMode) m_quitGameMode = nullptr;
    decltype(&::getErrorCode) m_getErrorCode = nullptr;
    decltype(&::getErrorString) m_getErrorString = nullptr;
    decltype(&::releaseMemery) m_releaseMemery = nullptr;
    decltype(&::setLog) m_setLog = nullptr;
};
