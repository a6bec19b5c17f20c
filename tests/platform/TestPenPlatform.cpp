// The platform services under the pen transports: report lengths from HID report descriptors,
// pen devices found in a sysfs tree, the serial port on a pseudo-terminal, the HID test socket,
// the wake-up of blocked reads and the periodic timer.
#include "platform/DeviceDiscovery.h"
#include "platform/HidReportDescriptor.h"
#include "platform/TClock.h"
#include "platform/THidDevice.h"
#include "platform/TSerialPort.h"
#include "platform/TThreadTimer.h"
#include "platform/TUdevWatch.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using TBytes = std::vector<uint8_t>;

namespace {

std::string TempRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/penplatform-XXXXXX";
    // mkdtemp fills in the X characters inside the string itself, so on success the pattern is the
    // new folder's path. On failure the result is empty.
    return mkdtemp(&pattern[0]) ? pattern : std::string();
}

void MakeFolders(const std::string& path)
{
    // Creates each parent in turn, starting after the leading slash; existing folders are passed
    // over because the result of mkdir is ignored.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    mkdir(path.c_str(), 0700);
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The line end is there because sysfs attributes end in one, so readers have to cope with it.
    std::ofstream(path) << text << "\n";
}

// A vendor interface with one unnumbered input and output report of these lengths (id byte counted).
TBytes VendorDescriptor(unsigned input, unsigned output)
{
    // The id byte is not part of what a descriptor counts, hence the minus one: a length of 65 is
    // written as 64. Each count has a single byte, so lengths from 1 to 256 can be expressed.
    return {0x06,
            0x00,
            0xFF,
            0x09,
            0x01,
            0xA1,
            0x01,
            0x75,
            0x08,
            0x95,
            static_cast<uint8_t>(input - 1),
            0x81,
            0x02,
            0x95,
            static_cast<uint8_t>(output - 1),
            0x91,
            0x02,
            0xC0};
}

} // namespace

TEST(HidReportDescriptor, LengthsTable)
{
    struct TRow {
        const char* name;
        TBytes descriptor;
        std::size_t input, output;
        bool numbered, valid;
    };
    // Expected lengths include one id byte even for unnumbered reports, so 256 bytes of data
    // appear as 257. A direction without any report has length 0, not 1. An empty descriptor is
    // valid with both lengths 0, whereas one that breaks off inside an item is invalid as a whole.
    const TRow rows[] = {
        {"64-byte reports", VendorDescriptor(65, 65), 65, 65, false, true},
        {"small output report", VendorDescriptor(17, 9), 17, 9, false, true},
        {"numbered reports take the longest",
         {0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x85, 0x02,
          0x95, 0x20, 0x81, 0x02, 0x85, 0x01, 0x95, 0x04, 0x91, 0x02},
         33,
         5,
         true,
         true},
        {"push and pop",
         {0x75, 0x08, 0x95, 0x04, 0xA4, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02, 0xB4, 0x81, 0x02, 0x91, 0x02},
         9,
         5,
         false,
         true},
        {"bits are rounded up to bytes",
         {0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x75, 0x05, 0x95, 0x01, 0x81, 0x01, 0x75, 0x01, 0x91, 0x02},
         2,
         2,
         false,
         true},
        {"16-bit report count and a long item",
         {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x96, 0x00, 0x01, 0x81, 0x02, 0x91, 0x02},
         257,
         257,
         false,
         true},
        {"input only", {0x75, 0x08, 0x95, 0x08, 0x81, 0x02}, 9, 0, false, true},
        {"truncated item", {0x75, 0x08, 0x96, 0x00}, 0, 0, false, false},
        {"truncated long item", {0xFE, 0x05, 0x10, 0x01}, 0, 0, false, false},
        {"pop without push", {0xB4}, 0, 0, false, false},
        {"absurd report size",
         {0x77, 0xFF, 0xFF, 0xFF, 0x7F, 0x97, 0xFF, 0xFF, 0xFF, 0x7F, 0x81, 0x02},
         0,
         0,
         false,
         false},
        {"empty", {}, 0, 0, false, true},
    };
    for (const TRow& row : rows) {
        const platform::THidReportLengths lengths = platform::ParseHidReportLengths(row.descriptor.data(),
                                                                                    row.descriptor.size());
        EXPECT_EQ(lengths.valid, row.valid) << row.name;
        // Lengths of an invalid descriptor carry no meaning, so they are not compared.
        if (!row.valid)
            continue;
        EXPECT_EQ(lengths.input, row.input) << row.name;
        EXPECT_EQ(lengths.output, row.output) << row.name;
        EXPECT_EQ(lengths.numbered, row.numbered) << row.name;
    }
}

TEST(DeviceDiscovery, HidrawNodesOnInterfaceZeroAndDongleTtysByUsbId)
{
    const std::string sys = TempRoot();
    ASSERT_FALSE(sys.empty());
    const std::string usb = sys + "/devices/pci0000:00/usb1";
    struct TNode {
        const char* name;
        const char* usbDevice;
        const char* interface; // bInterfaceNumber of the node's interface; nullptr: not on USB
    };
    // hidraw10 is listed before hidraw2 and also sorts before it as text, so the expected order
    // below only comes out if the numbers are compared as numbers.
    const TNode hidraws[] = {
        {"hidraw10", "1-1", "00"}, {"hidraw2", "1-1", "00"}, {"hidraw3", "1-1", "01"}, {"hidraw4", nullptr, nullptr}};
    MakeFolders(sys + "/class/hidraw");
    for (const TNode& node : hidraws) {
        const std::string interface =
            node.usbDevice ? usb + "/" + node.usbDevice + "/" + node.usbDevice + ":1." + node.interface : sys + "/devices/virtual/bt";
        const std::string hid = interface + "/0005:1916:0998." + node.name;
        MakeFolders(hid + "/hidraw/" + node.name);
        // hidraw4 gets no interface number, and so it must appear in neither of the lists below.
        if (node.interface)
            WriteFile(interface + "/bInterfaceNumber", node.interface);
        // Two links imitate sysfs: the class entry leads to the node's folder, and "device" in
        // there leads to the HID folder. The interface number sits one level above that folder.
        symlink(hid.c_str(), (hid + "/hidraw/" + node.name + "/device").c_str());
        symlink((hid + "/hidraw/" + node.name).c_str(), (sys + "/class/hidraw/" + node.name).c_str());
    }
    EXPECT_EQ(platform::ListHidrawNodes(0, sys), (std::vector<std::string>{"/dev/hidraw2", "/dev/hidraw10"}));
    EXPECT_EQ(platform::ListHidrawNodes(1, sys), (std::vector<std::string>{"/dev/hidraw3"}));
    // Only the pen's own nodes are opened (a node the user may not open is logged).
    WriteFile(usb + "/1-1/idVendor", "1916");
    // The ids belong to the USB device, one level above its interfaces, so hidraw2, hidraw3 and
    // hidraw10 share them. The lookup still has to filter by interface, which keeps hidraw3 out.
    WriteFile(usb + "/1-1/idProduct", "0998");
    EXPECT_EQ(platform::ListHidrawNodes(0, 0x1916, 0x0998, sys),
              (std::vector<std::string>{"/dev/hidraw2", "/dev/hidraw10"}));
    EXPECT_TRUE(platform::ListHidrawNodes(0, 0x046D, 0xC52B, sys).empty());

    struct TTty {
        const char* name;
        const char* usbDevice;
        const char* vendor;
        const char* product;
    };
    // Two ports share the ids 10c4 and ea60, so the lower number must win although ttyUSB10 exists
    // as well. ttyACM0 has its ids in capitals to show that they are compared as hex values and
    // not as text.
    const TTty ttys[] = {{"ttyUSB1", "1-3", "10c4", "ea60"},
                         {"ttyUSB0", "1-2", "0403", "6001"},
                         {"ttyACM0", "1-4", "10C4", "EA61"},
                         {"ttyUSB10", "1-5", "10c4", "ea60"}};
    MakeFolders(sys + "/class/tty");
    for (const TTty& tty : ttys) {
        const std::string device = usb + "/" + tty.usbDevice;
        const std::string port = device + "/" + tty.usbDevice + ":1.0/" + tty.name;
        MakeFolders(port + "/tty/" + tty.name);
        WriteFile(device + "/idVendor", tty.vendor);
        WriteFile(device + "/idProduct", tty.product);
        symlink(port.c_str(), (port + "/tty/" + tty.name + "/device").c_str());
        symlink((port + "/tty/" + tty.name).c_str(), (sys + "/class/tty/" + tty.name).c_str());
    }
    EXPECT_EQ(platform::FindUsbSerialTty(0x10C4, 0xEA60, sys), "/dev/ttyUSB1") << "first of two in name order";
    EXPECT_EQ(platform::FindUsbSerialTty(0x10C4, 0xEA61, sys), "/dev/ttyACM0");
    EXPECT_EQ(platform::FindUsbSerialTty(0x1234, 0x5678, sys), "");
    // A tree without the class folder counts as no device found, not as an error.
    EXPECT_EQ(platform::FindUsbSerialTty(0x10C4, 0xEA60, sys + "/missing"), "");
    std::system(("rm -rf '" + sys + "'").c_str());
}

TEST(SerialPort, RawPortOnAPseudoTerminal)
{
    int master = -1, slave = -1;
    char name[128] = {};
    // The test plays the device on the master side. It keeps its own slave descriptor open as
    // well, to look at the terminal settings later.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    platform::TSerialPort port;
    ASSERT_TRUE(port.Open(name));
    EXPECT_FALSE(port.Open(name)) << "already open";
    termios settings{};
    // Settings belong to the terminal and not to one descriptor, so what the port set through its
    // own descriptor can be read here.
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B38400));
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO), 0u);
    // With VMIN at 1 a read on the port waits until there is at least one byte.
    EXPECT_EQ(settings.c_cc[VMIN], 1);

    // Contains 0x0D and 0x0A, the carriage return and line feed that a terminal in its usual mode
    // would translate on the way.
    const TBytes packet = {0x5C, 0x53, 0x00, 0x00, 0x02, 0x0D, 0x0A, 0x5C, 0x03};
    ASSERT_TRUE(port.WriteAll(packet.data(), packet.size()));
    TBytes seen(64);
    ASSERT_EQ(read(master, seen.data(), seen.size()), static_cast<ssize_t>(packet.size()));
    seen.resize(packet.size());
    EXPECT_EQ(seen, packet) << "raw: no line-end translation";

    ASSERT_EQ(write(master, packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
    TBytes got(4);
    std::size_t received = 0;
    // Bytes written to the master may take a moment to reach the slave's queue, so this polls for
    // up to 100 * 10 ms, about one second.
    for (int i = 0; i < 100 && port.QueuedBytes() < static_cast<int>(packet.size()); ++i)
        usleep(10000);
    EXPECT_EQ(port.QueuedBytes(), static_cast<int>(packet.size()));
    ASSERT_EQ(port.Read(got.data(), got.size(), &received), platform::EReadResult::Data);
    EXPECT_EQ(received, 4u) << "at most the capacity; the rest stays queued";
    // Nine bytes were queued and four taken, so five remain for the read further down.
    EXPECT_EQ(port.QueuedBytes(), static_cast<int>(packet.size()) - 4);

    // The pause gives the main thread time to block in its second read, which has nothing left to
    // return once the five queued bytes are gone.
    std::thread canceller([&port] {
        usleep(20000);
        port.CancelRead();
    });
    TBytes rest(64);
    port.Read(rest.data(), 5, &received); // the queued bytes
    EXPECT_EQ(port.Read(rest.data(), rest.size(), &received), platform::EReadResult::Cancelled);
    canceller.join();
    close(slave);
    close(master);

    platform::TSerialPort notTty;
    // /dev/null can be opened but is no terminal, so Open must refuse it as it does a missing
    // path.
    EXPECT_FALSE(notTty.Open("/dev/null"));
    EXPECT_FALSE(notTty.Open("/nonexistent/tty"));
}

// A port whose other end stopped reading: the write gives up after its time-out instead of holding
// the caller, and flow control left set on the port is cleared.
TEST(SerialPort, StalledPortEndsTheWriteInTime)
{
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios inherited{};
    ASSERT_EQ(tcgetattr(slave, &inherited), 0);
    // Sets flow control before the port opens. The slave descriptor stays open, so the settings
    // last until Open has to clear them.
    inherited.c_cflag |= CRTSCTS;
    inherited.c_iflag |= IXON | IXOFF;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &inherited), 0);
    platform::TSerialPort port;
    ASSERT_TRUE(port.Open(name));
    termios settings{};
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_EQ(settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF), 0u);

    // Nobody reads the master side, so the 1048576 bytes fill the terminal's buffer and the write
    // can get no further.
    const TBytes big(1 << 20, 0x41); // far more than the pseudo-terminal buffers
    // Runs on a thread of its own so that this one can stop waiting after six seconds and report a
    // write that hangs.
    auto write = std::async(std::launch::async, [&] { return port.WriteAll(big.data(), big.size()); });
    const bool ended = write.wait_for(std::chrono::seconds(6)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the write still waits on the stalled port";
    if (!ended) {
        // Let the old code's write finish so the test can end.
        TBytes sink(65536);
        // A future from std::async waits for its task when it is read or destroyed, so a write
        // that still hangs would block the test for good. Reading the master makes room until it
        // finishes.
        while (write.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            read(master, sink.data(), sink.size());
    }
    EXPECT_FALSE(write.get());
    close(slave);
    close(master);
}

// The read path of a real hidraw node over a FIFO, which reads like one: a device that numbers no
// reports hands them over without the id byte, so the id 0 goes in front; numbered ones pass as
// they come.
TEST(HidDevice, NodeReadsOfUnnumberedAndNumberedReports)
{
    const std::string folder = TempRoot();
    const std::string node = folder + "/hidraw0";
    ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
    const TBytes numbered = {0x85, 0x02, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x95, 0x04, 0x91, 0x02};
    struct TRow {
        const char* name;
        TBytes descriptor;
        TBytes sent;     // what the kernel hands over
        TBytes expected; // what the reader gets
    };
    // The unnumbered row sends 8 bytes and expects 9, with the 0 in front; the numbered row sends
    // 9, starting with its id 2, and expects the same 9.
    const TRow rows[] = {
        {"unnumbered", VendorDescriptor(9, 9), {0x5C, 1, 2, 3, 4, 5, 6, 7}, {0x00, 0x5C, 1, 2, 3, 4, 5, 6, 7}},
        {"numbered", numbered, {0x02, 1, 2, 3, 4, 5, 6, 7, 8}, {0x02, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        platform::THidDevice device;
        // The reader opens first and must not wait for a writer, since this same thread opens the
        // writing end afterwards. That open returns at once because a reader is already there.
        ASSERT_TRUE(device.OpenNode(node));
        // A FIFO cannot answer the requests by which a hidraw node gives its descriptor, so the
        // descriptor is handed in directly. It has to come before the read, which needs to know
        // whether reports are numbered.
        ASSERT_TRUE(device.UseReportDescriptor(row.descriptor.data(), row.descriptor.size()));
        const int kernel = open(node.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(kernel, 0);
        ASSERT_EQ(write(kernel, row.sent.data(), row.sent.size()), static_cast<ssize_t>(row.sent.size()));
        // The filler 0xEE differs from the sent bytes, so a byte counted in received but not
        // written would show in the comparison.
        TBytes got(65, 0xEE);
        std::size_t received = 0;
        ASSERT_EQ(device.Read(got.data(), got.size(), &received), platform::EReadResult::Data);
        got.resize(received);
        EXPECT_EQ(got, row.expected);
        close(kernel);
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(UdevWatch, TestFeedLinesBecomeNodeEvents)
{
    struct TRow {
        const char* line;
        bool ok;
        bool added;
        const char* node;
        uint16_t vendor, product;
    };
    // The ids are optional and one that is not hex becomes 0 without spoiling the event: "10c4 zz"
    // gives 0x10C4 and 0. An unknown verb or a missing node name rejects the line.
    const TRow rows[] = {
        {"add hidraw /dev/hidraw3 1916 0998", true, true, "/dev/hidraw3", 0x1916, 0x0998},
        {"remove tty /dev/ttyUSB0", true, false, "/dev/ttyUSB0", 0, 0},
        {"add tty /dev/ttyUSB0 10c4 zz", true, true, "/dev/ttyUSB0", 0x10C4, 0},
        {"change hidraw /dev/hidraw3", false, false, "", 0, 0},
        {"add hidraw", false, false, "", 0, 0},
    };
    for (const TRow& row : rows) {
        platform::TNodeEvent event;
        EXPECT_EQ(platform::ParseNodeEventLine(row.line, &event), row.ok) << row.line;
        if (!row.ok)
            continue;
        EXPECT_EQ(event.added, row.added) << row.line;
        EXPECT_EQ(event.node, row.node) << row.line;
        EXPECT_EQ(event.vendor, row.vendor) << row.line;
        EXPECT_EQ(event.product, row.product) << row.line;
    }

    const std::string folder = TempRoot();
    const std::string feed = folder + "/events";
    ASSERT_EQ(mkfifo(feed.c_str(), 0600), 0);
    platform::TUdevWatch watch;
    // The feed opens before there is any writer, so OpenTestFeed must not block on the FIFO.
    ASSERT_TRUE(watch.OpenTestFeed(feed));
    const int writer = open(feed.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // One write carries a bad line, a whole one and the start of a third. Next has to skip the
    // first, return the second and keep "add hid" until the next write completes it to "add hidraw
    // /tmp/b 1 2".
    const std::string lines = "bogus\nremove hidraw /tmp/a\nadd hid";
    ASSERT_EQ(write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    platform::TNodeEvent event;
    ASSERT_TRUE(watch.Next(&event));
    EXPECT_FALSE(event.added);
    EXPECT_EQ(event.node, "/tmp/a");
    ASSERT_EQ(write(writer, "raw /tmp/b 1 2\n", 15), 15);
    ASSERT_TRUE(watch.Next(&event)) << "a line in two pieces";
    EXPECT_TRUE(event.added);
    EXPECT_EQ(event.node, "/tmp/b");
    std::thread canceller([&watch] {
        usleep(20000);
        watch.Cancel();
    });
    EXPECT_FALSE(watch.Next(&event)) << "cancelled";
    canceller.join();
    // The writer closes only after the cancelled call has returned, so its false result comes from
    // Cancel and not from the end of the feed.
    close(writer);
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(HidDevice, TestSocketCarriesOneReportPerMessage)
{
    const std::string folder = TempRoot();
    const std::string path = folder + "/pen.sock";
    // SOCK_SEQPACKET keeps message borders, so one send is received as one report and needs no
    // length in front.
    const int server = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy adds no terminating zero; the zeroed structure and the one byte left free at the end
    // provide it.
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(server, 1), 0);

    platform::THidDevice device;
    // The listen queue lets the connection complete before accept is called, so a single thread
    // can play both ends.
    ASSERT_TRUE(device.ConnectTestSocket(path));
    const int client = accept(server, nullptr, nullptr);
    ASSERT_GE(client, 0);
    const TBytes descriptor = VendorDescriptor(33, 9);
    // The descriptor is the first message on the connection, and ReadReportLengths takes it as
    // such. It has to be sent before any report, or a report would be parsed in its place.
    ASSERT_EQ(send(client, descriptor.data(), descriptor.size(), 0), static_cast<ssize_t>(descriptor.size()));
    ASSERT_TRUE(device.ReadReportLengths());
    EXPECT_EQ(device.InputReportLength(), 33u);
    EXPECT_EQ(device.OutputReportLength(), 9u);
    uint16_t vendor = 0, product = 0;
    EXPECT_FALSE(device.ReadIds(&vendor, &product)) << "the socket has no ids";

    const TBytes report = {0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(device.Write(report.data(), report.size()));
    TBytes seen(64);
    ASSERT_EQ(recv(client, seen.data(), seen.size(), 0), static_cast<ssize_t>(report.size()));

    TBytes input(33, 0);
    input[1] = 0x5C;
    ASSERT_EQ(send(client, input.data(), input.size(), 0), static_cast<ssize_t>(input.size()));
    TBytes got(65);
    std::size_t received = 0;
    ASSERT_EQ(device.Read(got.data(), got.size(), &received), platform::EReadResult::Data);
    // Messages on the socket already carry the id byte, so nothing is put in front here: 33 bytes
    // were sent, 33 arrive, and the data starts at index 1.
    EXPECT_EQ(received, 33u);
    EXPECT_EQ(got[1], 0x5C);

    std::thread canceller([&device] {
        usleep(20000);
        device.CancelRead();
    });
    EXPECT_EQ(device.Read(got.data(), got.size(), &received), platform::EReadResult::Cancelled);
    canceller.join();

    platform::THidDevice second;
    ASSERT_TRUE(second.ConnectTestSocket(path));
    const int secondClient = accept(server, nullptr, nullptr);
    // The peer hangs up before sending a descriptor. Both calls that follow must then fail instead
    // of waiting for data that cannot come.
    close(secondClient);
    EXPECT_FALSE(second.ReadReportLengths()) << "no descriptor: not usable";
    EXPECT_EQ(second.Read(got.data(), got.size(), &received), platform::EReadResult::Failed);
    close(client);
    close(server);
    EXPECT_FALSE(platform::THidDevice().ConnectTestSocket(path + ".missing"));
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(Timers, ThreadTimerTicksUntilDestroyedAndSystemWaitsEnd)
{
    std::mutex mutex;
    std::condition_variable ticked;
    int ticks = 0;
    {
        platform::TThreadTimer timer(std::chrono::milliseconds(5), [&] {
            // The callback runs on the timer's thread, so ticks is changed under the same mutex
            // that the waiting test holds.
            std::lock_guard<std::mutex> lock(mutex);
            ++ticks;
            ticked.notify_all();
        });
        // Declared after the timer and therefore released before the timer is destroyed. Otherwise
        // a callback could still be waiting for the mutex while the timer shuts down.
        std::unique_lock<std::mutex> lock(mutex);
        // Three ticks take about 15 ms; the ten seconds only keep a slow machine from failing and
        // a dead timer from hanging the test.
        EXPECT_TRUE(ticked.wait_for(lock, std::chrono::seconds(10), [&] { return ticks >= 3; }));
    }
    // Read without the mutex, which relies on no callback running once the timer's destructor has
    // returned.
    const int stopped = ticks;
    // 20 ms is four periods, enough for a surviving timer to give itself away.
    usleep(20000);
    EXPECT_EQ(ticks, stopped) << "no tick after the timer is gone";

    std::unique_lock<std::mutex> lock(mutex);
    platform::TClock& clock = platform::SystemClock();
    const auto before = clock.Now();
    // The condition stays false, so the wait must last its full 30 ms and return false. An early
    // return would show in the clock difference checked next.
    EXPECT_FALSE(clock.WaitFor(ticked, lock, std::chrono::milliseconds(30), [] { return false; }));
    EXPECT_GE((clock.Now() - before).count(), 30);
    // A condition that already holds ends the wait without any notification; were it not tested
    // first, this line would take 30 seconds.
    EXPECT_TRUE(clock.WaitFor(ticked, lock, std::chrono::milliseconds(30000), [] { return true; }));
}
