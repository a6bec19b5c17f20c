/*
 * Answers a request by rewriting the message it came in: the code selects a handler, parameters
 * are taken off the front, and the answer goes back as a parameter or as inline bytes. One number
 * tells whether the request could be handled, a second carries the handler's return value.
 * Requests about a given pen go through a table and share the check and removal of the serial, so
 * their handlers start with what follows it. The device work itself is left to RequestHandlers.
 */
#include "devicehub/RequestDispatcher.h"

#include "device/ipc/EZAVDeviceRequest.h"
#include "device/ipc/IpcLink.h"
#include "device/ipc/LittleEndian.h"
#include "device/ipc/TZAVIpcZmqMessageData.h"
#include "devicehub/RequestHandlers.h"
#include "devicehub/transport/ZavDeviceInfo.h"

#include <cstring>
#include <string>
#include <vector>

namespace devicehub {
namespace {

constexpr int kResultProcessed = 1;
constexpr int kResultBadParameters = 2;
constexpr int kResultUnknownRequest = 3;
// One more than the longest list text of 1023 characters, so even a full text is followed by a
// zero byte.
constexpr std::size_t kListBufferSize = 1024;

// The first parameter as a text: it ends at a zero byte, like a C string does.
std::string PopTextParam(TZAVIpcZmqMessageData& request)
{
    // Taking &text[0] is valid for a length of 0 too, where it refers to the terminator. The text
    // then shrinks to the count that CopyFirstParam returns.
    std::string text(request.FirstParamLength(), '\0');
    text.resize(request.CopyFirstParam(&text[0], static_cast<std::uint32_t>(text.size())));
    request.PopFirstParam();
    return text.substr(0, text.find('\0'));
}

// A serial parameter is at least a serial long and lies inside the payload; only then is it taken off.
bool PopSerialParam(TZAVIpcZmqMessageData& request, std::string* serial)
{
    // A parameter is reckoned as 4 bytes plus its data, so a serial of 13 characters needs a
    // payload of at least 17. The test sees raw bytes: 13 zero bytes pass and give an empty text,
    // so handlers must cope with an empty serial.
    if (request.ParamCount() < 1 || request.PayloadLength() <= 4)
        return false;
    // Held in 64 bits so that adding 4 to a length near the 32-bit maximum cannot wrap round and
    // pass the test.
    const std::uint64_t length = request.FirstParamLength();
    if (request.PayloadLength() < length + 4 || length < ipc::kSerialLength)
        return false;
    *serial = PopTextParam(request);
    return true;
}

// A reply parameter replaces whatever the request still carries (further parameters, spare bytes),
// so the client reads it as the first one.
void ReplyParam(TZAVIpcZmqMessageData& request, const void* data, std::uint32_t length)
{
    request.DropParams();
    request.AppendParam(data, length);
}

// The parameter is 1024 bytes whatever the text's length, filled up with zeros; an empty list is
// sent as zeros alone.
void AppendBuffer(TZAVIpcZmqMessageData& request, const std::string& text)
{
    std::vector<char> buffer(kListBufferSize, '\0');
    text.copy(buffer.data(), kListBufferSize - 1);
    ReplyParam(request, buffer.data(), kListBufferSize);
}

void PutUint64(TZAVIpcZmqMessageData& request, std::size_t offset, std::uint64_t value)
{
    std::uint8_t bytes[8];
    ipc::PutLe(bytes, value, sizeof(bytes));
    request.SetInlineData(offset, bytes, sizeof(bytes));
}

int DeviceList(TZAVIpcZmqMessageData& request)
{
    std::string list;
    const int count = BuildDeviceList(&list);
    AppendBuffer(request, list);
    return count;
}

int DeviceInfo(TZAVIpcZmqMessageData& request, const std::string& serial)
{
    ZavDeviceInfo info{};
    const int result = ReadDeviceInfo(serial, &info);
    // The record is sent after a failure as well, zeroed, so the parameter's size does not depend
    // on the result.
    if (result != 0)
        info = ZavDeviceInfo{};
    ReplyParam(request, &info, sizeof(info));
    return result;
}

int DiskSpace(TZAVIpcZmqMessageData& request, const std::string& serial)
{
    std::uint64_t total = 0, free = 0;
    const int result = ReadDiskSpace(serial, &total, &free);
    // Total goes into inline bytes 0 to 7 and free into 8 to 15; after a failure both are written
    // as 0.
    PutUint64(request, 0, total);
    PutUint64(request, 8, free);
    return result;
}

int DownloadList(TZAVIpcZmqMessageData& request, const std::string& serial)
{
    std::string text;
    const int result = ReadDownloadListText(serial, &text);
    AppendBuffer(request, text);
    return result;
}

int RemoveItem(TZAVIpcZmqMessageData& request, const std::string& serial)
{
    // The serial has been taken off already, so the first parameter is now the line. The minimum
    // of 2 in the table ensures that it is there.
    const std::string line = PopTextParam(request);
    return RemoveDownloadLine(serial, line);
}

int Eject(TZAVIpcZmqMessageData&, const std::string& serial)
{
    return EjectDevice(serial);
}

int DeviceDrive(TZAVIpcZmqMessageData&, const std::string& serial)
{
    return GetDeviceDrive(serial);
}

// The drive letter comes in as inline byte 0 and the serial goes out in bytes 1 to 13; on failure
// those bytes are not written.
int DeviceSerial(TZAVIpcZmqMessageData& request)
{
    char letter = 0;
    char serial[ipc::kSerialLength + 1] = {};
    request.GetInlineData(&letter, 1, 0, 1);
    const int result = GetDeviceSerialByDrive(letter, serial);
    if (result == 0)
        request.SetInlineData(1, serial, ipc::kSerialLength);
    return result;
}

using TSerialHandler = int (*)(TZAVIpcZmqMessageData&, const std::string&);

struct TSerialRequest {
    EZAVDeviceRequest code;
    // Includes the serial itself, so 2 means the serial and one more parameter.
    std::uint16_t minParams;
    TSerialHandler handler;
};

// The requests whose first parameter is a pen's serial.
const TSerialRequest kSerialRequests[] = {
    {EZAVDeviceRequest::GetDeviceInfo, 1, &DeviceInfo},
    {EZAVDeviceRequest::GetDiskSpace, 1, &DiskSpace},
    {EZAVDeviceRequest::GetDownloadList, 1, &DownloadList},
    {EZAVDeviceRequest::RemoveDownloadItem, 2, &RemoveItem},
    {EZAVDeviceRequest::EjectDevice, 1, &Eject},
    {EZAVDeviceRequest::GetDeviceDrive, 1, &DeviceDrive},
};

const TSerialRequest* FindSerialRequest(std::int32_t code)
{
    for (const TSerialRequest& entry : kSerialRequests) {
        if (static_cast<std::int32_t>(entry.code) == code)
            return &entry;
    }
    return nullptr;
}

void DispatchSerialRequest(TZAVIpcZmqMessageData& request, const TSerialRequest& entry)
{
    std::string serial;
    // The count is tested first, so a request with too few parameters is refused before its serial
    // is taken off. The handler is not run then, and resultApi keeps the -1 set by
    // DispatchRequest.
    if (request.ParamCount() < entry.minParams || !PopSerialParam(request, &serial)) {
        request.SetResult(kResultBadParameters);
        return;
    }
    request.SetResultApi(entry.handler(request, serial));
}

} // namespace

void DispatchRequest(TZAVIpcZmqMessageData& request)
{
    // Defaults for every path: the branches change just what differs, so an unknown code ends with
    // result 3 and resultApi -1.
    request.SetResult(kResultProcessed);
    request.SetResultApi(-1);
    const std::int32_t code = request.RequestCode();
    // The reserved range is answered with success, and its parameters stay in the message as
    // received.
    if (code >= static_cast<std::int32_t>(EZAVDeviceRequest::Reserved1)
        && code <= static_cast<std::int32_t>(EZAVDeviceRequest::Reserved4))
        request.SetResultApi(0);
    else if (code == static_cast<std::int32_t>(EZAVDeviceRequest::GetDeviceList))
        request.SetResultApi(DeviceList(request));
    else if (code == static_cast<std::int32_t>(EZAVDeviceRequest::GetDeviceSerial))
        request.SetResultApi(DeviceSerial(request));
    else if (const TSerialRequest* entry = FindSerialRequest(code))
        DispatchSerialRequest(request, *entry);
    else
        request.SetResult(kResultUnknownRequest);
}

} // namespace devicehub
