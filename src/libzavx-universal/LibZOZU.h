#pragma once

// libmediavault's C interface. A caller creates one parser handle, names the log file,
// registers ".zav" and ".zozu" container files, hands in printed codes (service number and 15
// digits) and reads back the code type and the stream records of the code's media. The records'
// URLs point at the library's own HTTP server on the loopback interface, which runs from the
// first handled code until the handle is destroyed.
//
// Threads: the functions take no lock. Use a handle from one thread at a time; the last error,
// the log file and the error-text buffer are shared by the whole library, so the simplest rule
// is the one the main program keeps: every call from one thread.
//
// Every function that takes a handle answers a null handle with 0, false, -1, 256 or "" (as
// each says) and then does nothing, logs nothing and leaves the last error alone. No C++
// exception leaves a function.

#include "libzavx-universal/ZAVExport.h"

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// The opaque parser handle.
typedef struct LibZOZU LibZOZU;

// One stream record: 536 bytes, no gaps. Texts are copied with a bounded copy: a shorter text
// is followed by zero bytes, a text of the field's size or more fills it without a zero.
typedef struct StreamInfo {
    char mediaType[16]; // e.g. "mp3"
    char mediaUrl[512]; // "http://localhost:" + port + "/" + served name
    int64_t mediaSize;  // bytes
} StreamInfo;

// One corner set of a hot-area outline.
typedef struct ZavHotAreaPoint {
    int32_t x1, y1, x2, y2, x3, y3;
} ZavHotAreaPoint;

typedef struct ZavHotAreaPath {
    ZavHotAreaPoint* points;
    int32_t pointCount;
} ZavHotAreaPath;

// The page image of the last code and its hot-area outline.
typedef struct ZavHotAreaInfo {
    ZavHotAreaPath* paths; // one block with every path and point: free with releaseMemery
    int32_t pathCount;
    char imageType[16];  // zero-terminated
    char imageName[512]; // URL of the page image on the local server, zero-terminated
    int64_t imageSize;
} ZavHotAreaInfo;

// Library error codes, as getErrorCode gives them.
enum {
    ZAV_ERROR_SUCCESS = 0,
    ZAV_ERROR_OPEN_FILE = 16,
    ZAV_ERROR_INVALID_CODE = 256,
    ZAV_ERROR_INVALID_SUFFIX = 258,
    ZAV_ERROR_INVALID_MEDIA = 259,
    ZAV_ERROR_MEDIA_NOT_FOUND = 768,
    ZAV_ERROR_SOCKET_ALLOC = 1280,
    ZAV_ERROR_SOCKET_BIND = 1281,
};

// Container types for attachFile_F.
enum { ZAV_FILE_TYPE_ZAV = 160, ZAV_FILE_TYPE_ZOZU = 161 };

// A new parser handle, or null when memory runs out. Nothing is opened or started yet. The
// caller owns it and ends it with destroyeZAVParser.
ZAV_EXPORT LibZOZU* createZAVParser(void);

// Makes logPath (emptied) the library's log file, closing an earlier one; null or a file that
// cannot be opened sends log lines to standard output. Library-wide: the handle only has to be
// non-null.
ZAV_EXPORT void setLog(LibZOZU* handle, const char* logPath);

// Stops the local server, releases every registered container and frees the handle, which
// must not be used afterwards. Stream records already handed out stay the caller's.
ZAV_EXPORT void destroyeZAVParser(LibZOZU* handle);

// Registers the container at path (UTF-8; ".zav" or ".zozu", suffix in any case). 1 when it
// is registered, or a container with its media UUID already was; 0 otherwise. The file is
// kept open until detachFile or destroyeZAVParser, and its media are served from that open file.
ZAV_EXPORT int32_t attachFile(LibZOZU* handle, const char* path);

// Registers a container the caller has open as a C stream, of type 160 (".zav") or 161
// (".zozu"). The library reads the stream's file through a descriptor of its own: the
// caller's stream keeps its position and stays the caller's to close, at any time after the
// call. 1 registered (or already known), 0 otherwise.
ZAV_EXPORT int32_t attachFile_F(LibZOZU* handle, FILE* stream, int32_t fileType);

// Registers every ".zav" and ".zozu" file directly inside folder. 1 when the folder exists
// (however many files were registered), 0 when it does not or the text is empty.
ZAV_EXPORT int32_t addPath(LibZOZU* handle, const char* folder);

// Forgets the container registered under exactly this path (case counts). Always 1 for a
// non-null path. Media the server is already serving stays served until the next code.
ZAV_EXPORT int32_t detachFile(LibZOZU* handle, const char* path);

// Resolves a code of 15 characters for the service number (0, 1 or 2). 1 when the code was
// handled: its media are served and its code type set. 0 on failure, with the last error: 256
// for a code that is not 15 characters, 768 when no registered container holds it, 258 or 259
// from the container. Then ask getZAVCodeType and getMediaStreamInfos.
ZAV_EXPORT int32_t handleZAVCode(LibZOZU* handle, int32_t serviceCode, const char* code);

// As handleZAVCode, but only in the container whose media UUID is mediaUUID.
ZAV_EXPORT int32_t handleZAVCode_UUID(LibZOZU* handle, int32_t serviceCode, const char* code, const char* mediaUUID);

// True when the last handled code has a page image with a hot area.
ZAV_EXPORT bool containHotArea(LibZOZU* handle);

// Fills *out with the last code's page image and outline. out->paths is one block the caller
// frees with releaseMemery(handle, (void**)&out->paths). False (and *out untouched) when the
// code has no hot area or out is null.
ZAV_EXPORT bool getHotArea(LibZOZU* handle, ZavHotAreaInfo* out);

// The code type of the last handled code: 100 for media, 0 to 3 for the control codes (suffix
// 99903 to 99906 of service 0); 0 before the first code; 256 for a null handle.
ZAV_EXPORT int32_t getZAVCodeType(LibZOZU* handle);

// The stream records of the media the server serves for the last code that had any. *count
// gets the number of records; with at least one, *out gets a new array that the caller frees
// with releaseMemery(handle, (void**)out). False when there are none or an argument is null.
ZAV_EXPORT bool getMediaStreamInfos(LibZOZU* handle, StreamInfo** out, int32_t* count);

// Ends a running find-the-target game. 1.
ZAV_EXPORT int32_t quitGameMode(LibZOZU* handle);

// Frees an array this library handed out and sets *p to null. 1, also when *p was already
// null; 0 for a null p.
ZAV_EXPORT int32_t releaseMemery(LibZOZU* handle, void** p);

// The library-wide last error (never reset to 0 by a success); -1 for a null handle.
ZAV_EXPORT int32_t getErrorCode(LibZOZU* handle);

// The text of the last error in a library-wide buffer, valid until the next call; "Success"
// before any failure; "" for a null handle. Owned by the library.
ZAV_EXPORT const char* getErrorString(LibZOZU* handle);

// Converts the pen's 7 raw code bytes into 15 code digits and a zero byte in dst (at least 16
// bytes) and the code-type digit in *codeType. 1 on success; 0 for zero bytes, a wrong check
// digit or a null argument, with dst and *codeType untouched.
ZAV_EXPORT int32_t convertZAVCode(const unsigned char raw[7], char* dst, int32_t* codeType);

#ifdef __cplusplus
}
#endif
