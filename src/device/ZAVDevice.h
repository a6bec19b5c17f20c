#pragma once

#include "device/ZAVDeviceEventData.h"

#include <cstdint>
#include <string>
#include <vector>

// The device-control client functions over the device link to devicehub. Every request function
// returns -1 for a missing or invalid argument, -2 when the client is not initialised, -11 when
// devicehub did not answer within 10000 ms, else the reply's resultApi. They block their caller
// while they wait and are called from one thread at a time (the device processor's). No exception
// leaves them.

// Starts devicehub when it is not running, brings up the client and registers this process.
// 0; -1 empty callback; -2 already initialised; -7 too few free loopback ports; -11 devicehub
// could not be copied, started or reached, or ZAVDevice_AbortWaits ended a wait.
int ZAVDevice_InitLib(ZAVDeviceEventCallback callback);
void ZAVDevice_UninitLib();
// Ends every wait of the client at once (any thread); used before a shutdown.
void ZAVDevice_AbortWaits();
// Whether a devicehub runs for this user (its ready event exists); one that was killed does not.
bool ZAVDevice_ControllerRunning();

int ZAVDevice_EnableCodeEvent(const char* serial);
int ZAVDevice_DisableCodeEvent(const char* serial);
// buffer: 1024 bytes, serial numbers each followed by "\n", zero-padded.
int ZAVDevice_GetDeviceList(char* buffer);
int ZAVDevice_GetDeviceCount(std::vector<std::string>* list);
// block: the 776-byte device-information block.
int ZAVDevice_GetDeviceInfo(const char* serial, std::uint8_t* block);
int ZAVDevice_GetDiskSpace(const char* serial, std::uint64_t* totalBytes, std::uint64_t* freeBytes);
// buffer: 1024 bytes, the download-list lines joined by "\n".
int ZAVDevice_GetDownloadList(const char* serial, char* buffer);
int ZAVDevice_RemoveDownloadItem(const char* serial, const char* line);
int ZAVDevice_EjectDevice(const char* serial);
// The drive letter (above 0) or a negative error.
int ZAVDevice_GetDeviceDrive(const char* serial);
// buffer: at least 14 bytes; the 13 serial characters are copied when resultApi is 0 (no terminator
// is written).
int ZAVDevice_GetDeviceSerial(char driveLetter, char* buffer);
