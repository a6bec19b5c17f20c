/*
 * Asks the udisks2 service over the system bus to unmount a file system or power off a drive. Both
 * calls open their own bus connection, resolve the device node to the service's block object and
 * then call a method; power-off takes one more step, from the block object to its drive. Unmount
 * turns the service's errors into errno codes, while power-off only tells success from failure.
 */
#include "platform/Udisks_linux.h"

#include <cerrno>
#include <cstring>
#include <systemd/sd-bus.h>

namespace platform {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManager = "/org/freedesktop/UDisks2/Manager";

// The system bus, closed with its last use.
class TSystemBus
{
public:
    // The result is not kept: when opening fails m_bus stays null, which callers test through Get.
    TSystemBus() { sd_bus_open_system(&m_bus); }
    ~TSystemBus() { sd_bus_flush_close_unref(m_bus); }
    TSystemBus(const TSystemBus&) = delete;
    TSystemBus& operator=(const TSystemBus&) = delete;
    sd_bus* Get() const { return m_bus; }

private:
    sd_bus* m_bus = nullptr;
};

// A call's error and reply, freed with the object.
struct TCall {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Both releases accept an empty error and a null reply, so a call that never got an answer is
    // cleaned up the same way.
    ~TCall()
    {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }
    bool ErrorIs(const char* name) const { return error.name && std::strcmp(error.name, name) == 0; }
};

// The udisks2 object of a block device node; empty when there is none.
std::string BlockObject(sd_bus* bus, const std::string& node)
{
    TCall call;
    // The signature asks for two dictionaries: the first has one entry, "path" with the node as a
    // string, and the second, the options, is empty.
    if (sd_bus_call_method(bus, kService, kManager, "org.freedesktop.UDisks2.Manager", "ResolveDevice", &call.error,
                           &call.reply, "a{sv}a{sv}", 1, "path", "s", node.c_str(), 0)
        < 0)
        return std::string();
    const char* path = nullptr;
    // The reply is an array of object paths and the first one is taken; an empty array makes the
    // read return 0, which ends as "no object".
    if (sd_bus_message_enter_container(call.reply, 'a', "o") < 0 || sd_bus_message_read(call.reply, "o", &path) <= 0)
        return std::string();
    // The path points into the reply, so it is copied into the result before the call object frees
    // it.
    return path ? path : std::string();
}

} // namespace

int UdisksUnmount(const std::string& node)
{
    TSystemBus bus;
    if (!bus.Get())
        return EIO;
    const std::string block = BlockObject(bus.Get(), node);
    if (block.empty())
        return ENOENT;
    // Declared after the bus, so the reply is released before the connection closes.
    TCall call;
    if (sd_bus_call_method(bus.Get(), kService, block.c_str(), "org.freedesktop.UDisks2.Filesystem", "Unmount",
                           &call.error, &call.reply, "a{sv}", 0)
        >= 0)
        return 0;
    if (call.ErrorIs("org.freedesktop.UDisks2.Error.DeviceBusy"))
        return EBUSY;
    // The three refusals differ in whether the user could still authenticate or dismissed the
    // prompt; callers get EACCES for each.
    if (call.ErrorIs("org.freedesktop.UDisks2.Error.NotAuthorized")
        || call.ErrorIs("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain")
        || call.ErrorIs("org.freedesktop.UDisks2.Error.NotAuthorizedDismissed"))
        return EACCES;
    return EIO;
}

bool UdisksPowerOff(const std::string& node)
{
    TSystemBus bus;
    const std::string block = bus.Get() ? BlockObject(bus.Get(), node) : std::string();
    if (block.empty())
        return false;
    TCall property;
    const char* drive = nullptr;
    // A block device without a drive object has "/" as its Drive property, and then there is
    // nothing to power off.
    if (sd_bus_get_property(bus.Get(), kService, block.c_str(), "org.freedesktop.UDisks2.Block", "Drive",
                            &property.error, &property.reply, "o")
            < 0
        || sd_bus_message_read(property.reply, "o", &drive) <= 0 || !drive || std::strcmp(drive, "/") == 0)
        return false;
    // A second call object is needed because drive still points into the property's reply, which
    // must outlive this call.
    TCall call;
    return sd_bus_call_method(bus.Get(), kService, drive, "org.freedesktop.UDisks2.Drive", "PowerOff", &call.error,
                              &call.reply, "a{sv}", 0)
           >= 0;
}

} // namespace platform
