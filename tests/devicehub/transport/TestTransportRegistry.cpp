// Transports shared by key with a use count: drive transports go with their last user, the HID
// and dongle transports only leave the registry.
#include "devicehub/transport/TTransportRegistry.h"

#include <gtest/gtest.h>
#include <memory>

using namespace devicehub;

namespace {

// Counts live transports to show who owns them. The fixture's creator hands the registry either a
// new drive transport or the fixture's own HID object, and the tests read the counters after
// acquiring and releasing. The last test goes through the process-wide functions instead and
// installs a factory of its own.
class TFakeTransport : public TZAVDeviceComm
{
public:
    TFakeTransport(uint8_t key, int* alive) : m_alive(alive)
    {
        SetKey(key);
        ++*m_alive;
    }
    ~TFakeTransport() override { --*m_alive; }
    bool Receive(int*, uint8_t*, int) override { return false; }
    bool Send(int, const uint8_t*) override { return false; }

private:
    // Belongs to the test and must outlive the transport, whose destructor writes through it.
    int* m_alive;
};

class TransportRegistryTest : public testing::Test
{
protected:
    // Stands in for the real creator: 0 is success, 3 a drive that does not open, 4 an unknown
    // key. A drive transport is handed over for the registry to delete, while the HID one stays
    // the fixture's.
    int Create(uint8_t key, TZAVDeviceComm** transport)
    {
        ++created;
        if (key == 0) {
            *transport = &hid;
            return 0;
        }
        if (key >= 'A' && key <= 'Z') {
            if (key == 'Q')
                return 3;
            *transport = new TFakeTransport(key, &driveTransports);
            return 0;
        }
        return 4;
    }

    // The counters come before the transports and the registry because members are destroyed in
    // reverse: transports the registry still frees at the end count down in a live integer.
    int driveTransports = 0;
    int hidAlive = 0;
    int created = 0;
    TFakeTransport hid{0, &hidAlive};
    TTransportRegistry registry{[this](uint8_t key, TZAVDeviceComm** t) { return Create(key, t); }};
};

} // namespace

TEST_F(TransportRegistryTest, TwoDevicesOnOneDriveShareItsTransport)
{
    TZAVDeviceComm* first = nullptr;
    TZAVDeviceComm* second = nullptr;
    ASSERT_EQ(registry.Acquire('E', &first), 0);
    ASSERT_EQ(registry.Acquire('E', &second), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(registry.UseCount('E'), 2);
    // The second acquire found the entry and did not call the creator.
    EXPECT_EQ(created, 1);
    // Release takes the pointer's address and clears it, so the caller keeps no handle to a
    // transport it has given up.
    EXPECT_EQ(registry.Release(&first), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(driveTransports, 1) << "the volume stays open for the other device";
    EXPECT_EQ(registry.Release(&second), 0);
    EXPECT_EQ(driveTransports, 0);
    EXPECT_EQ(registry.UseCount('E'), 0);
}

TEST_F(TransportRegistryTest, TheHidTransportOutlivesItsEntry)
{
    TZAVDeviceComm* transport = nullptr;
    ASSERT_EQ(registry.Acquire(0, &transport), 0);
    EXPECT_EQ(registry.Release(&transport), 0);
    EXPECT_EQ(registry.UseCount(0), 0);
    EXPECT_EQ(hidAlive, 1);
    ASSERT_EQ(registry.Acquire(0, &transport), 0);
    EXPECT_EQ(transport, &hid);
    // The entry was gone, so the creator ran again, but it returned the same object.
    EXPECT_EQ(created, 2);
}

// Acquire reports 5 for either creator error, 3 or 4, and leaves no entry behind.
TEST_F(TransportRegistryTest, FailuresAndForeignPointers)
{
    TZAVDeviceComm* transport = nullptr;
    EXPECT_EQ(registry.Acquire('Q', &transport), 5) << "volume did not open";
    EXPECT_EQ(registry.Acquire(7, &transport), 5) << "no transport has that key";
    EXPECT_EQ(registry.UseCount('Q'), 0);
    EXPECT_EQ(registry.Release(&transport), 4);
    // Lives on the stack and was never acquired: the registry must refuse it and leave the pointer
    // as it was, because deleting it would be an error.
    TFakeTransport stranger('F', &driveTransports);
    TZAVDeviceComm* foreign = &stranger;
    EXPECT_EQ(registry.Release(&foreign), 4);
    EXPECT_EQ(foreign, &stranger);
}

TEST_F(TransportRegistryTest, DriveTransportsStillHeldAreFreedWithTheRegistry)
{
    {
        // Shares the fixture's creator and counter, but dies at the end of the inner block with
        // one use outstanding.
        TTransportRegistry local([this](uint8_t key, TZAVDeviceComm** t) { return Create(key, t); });
        TZAVDeviceComm* transport = nullptr;
        ASSERT_EQ(local.Acquire('G', &transport), 0);
        EXPECT_EQ(driveTransports, 1);
    }
    EXPECT_EQ(driveTransports, 0);
}

TEST(ProcessTransports, DriveLettersGoThroughTheDriveFactory)
{
    int alive = 0;
    SetDriveTransportFactory([&alive](char letter) -> std::unique_ptr<TZAVDeviceComm> {
        // 'J' stands for a drive whose volume would not open: its key stays closed.
        return std::make_unique<TFakeTransport>(letter == 'J' ? TZAVDeviceComm::kClosedKey : letter, &alive);
    });
    TZAVDeviceComm* transport = nullptr;
    EXPECT_EQ(CreateTransport('J', &transport), 3);
    // The transport with the closed key was built, found not open and destroyed again.
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(CreateTransport('~', &transport), 4);
    ASSERT_EQ(AcquireTransport('K', &transport), 0);
    EXPECT_EQ(transport->Key(), 'K');
    EXPECT_EQ(ReleaseTransport(&transport), 0);
    EXPECT_EQ(alive, 0);
    // The factory refers to the local counter and is process-wide, so it must be removed before
    // this test returns. Without a factory the same drive letter fails.
    SetDriveTransportFactory(nullptr);
    EXPECT_EQ(AcquireTransport('K', &transport), 5);
}
