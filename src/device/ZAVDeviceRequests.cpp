// The request functions of the device-control client, one request each.
#include "device/ZAVDevice.h"

#include "device/TIpcCoreClient.h"
#include "device/ipc/EZAVDeviceRequest.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "platform/DebugOutput.h"

#include <cctype>
#include <cstring>
#include <exception>
#include <initializer_list>

namespace {

constexpr unsigned kRequestTimeoutMs = 10000;
// Handed to CopyFirstParam as the size of the caller's buffer, so callers must provide all 1024
// bytes.
constexpr std::uint32_t kListSize = 1024;
constexpr std::uint32_t kInfoSize = 776;
using ipc::kSerialLength;
constexpr int kBadArgument = -1;
// This code and kNoReply also tell the functions below that there is no reply to copy from.
constexpr int kNotInited = -2;
constexpr int kNoReply = -11;

// Sends one request and leaves its reply in *reply; the function's result code.
int Request(EZAVDeviceRequest code, std::initializer_list<const char*> params, TZAVIpcZmqMessageData* reply)
{
    if (!TIpcCoreClient::IsInited())
        return kNotInited;
    // One record carries the request out and the reply back, so nothing of an earlier use may
    // remain in it.
    reply->Clear();
    reply->SetRequestCode(static_cast<std::int32_t>(code));
    // Parameters keep the order of the list and travel without their terminating zero. strlen
    // needs real strings, so the public functions refuse null before they get here.
    for (const char* param : params)
        reply->AppendParam(param, static_cast<std::uint32_t>(std::strlen(param)));
    if (TIpcCoreClient::SendRequest(reply, kRequestTimeoutMs) != TIpcCoreClient::SendOk)
        return kNoReply;
    return reply->ResultApi();
}

// Runs the body of a request function and turns a std::exception into the same -11 as a missing
// reply, so callers have one failure to handle; name only labels the log line.
template <typename Function> int Guarded(const char* name, Function function)
{
    try {
        return function();
    } catch (const std::exception& error) {
        platform::DebugOutput(std::string("libdevicehub ") + name + " failed: " + error.what());
        return kNoReply;
    }
}

// Serial numbers in a device list: runs of ASCII letters and digits, each ended by any other
// character; a run that nothing ends is dropped.
std::vector<std::string> SplitDeviceList(const char* text)
{
    std::vector<std::string> list;
    std::string collected;
    for (const char* c = text; *c; ++c) {
        // isalnum is undefined for negative values, which a plain char above 127 can have.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            collected.push_back(*c);
        } else {
            // "AB\nCD\n" gives AB and CD; "AB\nC", a list cut off in the middle of a serial, gives
            // only AB.
            list.push_back(collected);
            collected.clear();
        }
    }
    return list;
}

} // namespace

int ZAVDevice_EnableCodeEvent(const char* serial)
{
    if (!serial)
        return kBadArgument;
    if (!TIpcCoreClient::IsInited())
        return kNotInited;
    // Goes straight to the client and not through Request, so 0 means that the client was up and
    // was told, not that devicehub replied with 0.
    TIpcCoreClient::EnableCodeEvent(serial);
    return 0;
}

int ZAVDevice_DisableCodeEvent(const char* serial)
{
    if (!serial)
        return kBadArgument;
    if (!TIpcCoreClient::IsInited())
        return kNotInited;
    TIpcCoreClient::DisableCodeEvent(serial);
    return 0;
}

int ZAVDevice_GetDeviceList(char* buffer)
{
    if (!buffer)
        return kBadArgument;
    return Guarded("ZAVDevice_GetDeviceList", [&] {
        TZAVIpcZmqMessageData reply;
        const int result = Request(EZAVDeviceRequest::GetDeviceList, {}, &reply);
        // The result can be a device count, so the test excludes the two codes without a reply
        // instead of asking for 0. Without a reply the buffer stays untouched.
        if (result != kNotInited && result != kNoReply)
            reply.CopyFirstParam(buffer, kListSize);
        return result;
    });
}

// Sends the same request as ZAVDevice_GetDeviceList but returns the number of serials it parsed,
// not resultApi. On an error *list keeps its old content.
int ZAVDevice_GetDeviceCount(std::vector<std::string>* list)
{
    if (!list)
        return kBadArgument;
    return Guarded("ZAVDevice_GetDeviceCount", [&] {
        TZAVIpcZmqMessageData reply;
        const int result = Request(EZAVDeviceRequest::GetDeviceList, {}, &reply);
        if (result == kNotInited || result == kNoReply)
            return result;
        // The extra zero byte stops SplitDeviceList when the list fills all 1024 bytes.
        char text[kListSize + 1] = {};
        reply.CopyFirstParam(text, kListSize);
        *list = SplitDeviceList(text);
        return static_cast<int>(list->size());
    });
}

int ZAVDevice_GetDeviceInfo(const char* serial, std::uint8_t* block)
{
    if (!serial || !block)
        return kBadArgument;
    return Guarded("ZAVDevice_GetDeviceInfo", [&] {
        TZAVIpcZmqMessageData reply;
        const int result = Request(EZAVDeviceRequest::GetDeviceInfo, {serial}, &reply);
        // The block may be filled even when the result is not 0, so callers must go by the result,
        // as OpenDevice does.
        if (result != kNotInited && result != kNoReply)
            reply.CopyFirstParam(block, kInfoSize);
        return result;
    });
}

int ZAVDevice_GetDiskSpace(const char* serial, std::uint64_t* totalBytes, std::uint64_t* freeBytes)
{
    if (!serial || !totalBytes || !freeBytes)
        return kBadArgument;
    return Guarded("ZAVDevice_GetDiskSpace", [&] {
        TZAVIpcZmqMessageData reply;
        const int result = Request(EZAVDeviceRequest::GetDiskSpace, {serial}, &reply);
        if (result != kNotInited && result != kNoReply) {
            // Inline bytes 0 to 7 hold the total, bytes 8 to 15 the free space.
            reply.GetInlineData(totalBytes, sizeof *totalBytes, 0, 8);
            reply.GetInlineData(freeBytes, sizeof *freeBytes, 8, 8);
        }
        return result;
    });
}

int ZAVDevice_GetDownloadList(const char* serial, char* buffer)
{
    if (!serial || !buffer)
        return kBadArgument;
    return Guarded("ZAVDevice_GetDownloadList", [&] {
        TZAVIpcZmqMessageData reply;
        const int result = Request(EZAVDeviceRequest::GetDownloadList, {serial}, &reply);
        // The copy may use all 1024 bytes, so a caller who reads the buffer as a string needs a
        // zero byte after them.
        if (result != kNotInited && result != kNoReply)
            reply.CopyFirstParam(buffer, kListSize);
        return result;
    });
}

int ZAVDevice_RemoveDownloadItem(const char* serial, const char* line)
{
    if (!serial || !line)
        return kBadArgument;
    return Guarded("ZAVDevice_RemoveDownloadItem", [&] {
        TZAVIpcZmqMessageData reply;
        // The serial goes first, the list line second.
        return Request(EZAVDeviceRequest::RemoveDownloadItem, {serial, line}, &reply);
    });
}

int ZAVDevice_EjectDevice(const char* serial)
{
    if (!serial)
        return kBadArgument;
    return Guarded("ZAVDevice_EjectDevice", [&] {
        TZAVIpcZmqMessageData reply;
        return Request(EZAVDeviceRequest::EjectDevice, {serial}, &reply);
    });
}

int ZAVDevice_GetDeviceDrive(const char* serial)
{
    if (!serial)
        return kBadArgument;
    return Guarded("ZAVDevice_GetDeviceDrive", [&] {
        TZAVIpcZmqMessageData reply;
        // The letter comes back as resultApi itself, so there is nothing to copy out.
        return Request(EZAVDeviceRequest::GetDeviceDrive, {serial}, &reply);
    });
}

int ZAVDevice_GetDeviceSerial(char driveLetter, char* buffer)
{
    // Only ASCII letters pass; a zero or a digit gives -1 and no request is sent.
    const bool letter = (driveLetter >= 'A' && driveLetter <= 'Z') || (driveLetter >= 'a' && driveLetter <= 'z');
    if (!letter || !buffer)
        return kBadArgument;
    return Guarded("ZAVDevice_GetDeviceSerial", [&] {
        // This function bypasses Request, which sends only string parameters, and so makes the
        // init check itself. The drive letter travels as inline byte 0.
        if (!TIpcCoreClient::IsInited())
            return kNotInited;
        TZAVIpcZmqMessageData reply;
        reply.SetRequestCode(static_cast<std::int32_t>(EZAVDeviceRequest::GetDeviceSerial));
        reply.SetInlineData(0, &driveLetter, 1);
        if (TIpcCoreClient::SendRequest(&reply, kRequestTimeoutMs) != TIpcCoreClient::SendOk)
            return kNoReply;
        // The serial sits in inline bytes 1 to 13, after the letter's byte. The buffer's 14th byte
        // is not written, so the caller zeroes it beforehand, as OpenDeviceByDrive does.
        if (reply.ResultApi() == 0)
            reply.GetInlineData(buffer, kSerialLength, 1, kSerialLength);
        return reply.ResultApi();
    });
}
