// What one SCSI command hands the kernel through SG_IO and how the kernel's answer is judged, with
// the ioctl replaced by a table row.
#include "platform/ScsiGenericIo_linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using platform::TScsiPassThrough;
using EDirection = TScsiPassThrough::EDirection;
using Bytes = std::vector<std::uint8_t>;

// What the kernel answers: the ioctl's result and errno, then the header fields it fills.
struct TKernel {
    int result = 0;
    int error = 0;
    int interrupts = 0; // EINTR this many times first
    unsigned info = SG_INFO_OK;
    // The part of the requested length that was not transferred.
    int resid = 0;
    unsigned char status = 0;
    Bytes sense;
    Bytes reply; // copied into the data buffer of a read
};

// What the fake ioctl was handed. The command and the sent data are copied during the call,
// because the pointers in the kept header need not be valid once ExecuteSgIo returns. Repeated
// calls overwrite everything but the count.
struct TSeen {
    int calls = 0;
    sg_io_hdr_t io{};
    Bytes command;
    Bytes sent;
};

// The answer is captured by value, so a temporary may be passed. The record is captured by pointer
// and has to outlive the returned function.
platform::TSgIoctl Kernel(const TKernel& kernel, TSeen* seen)
{
    return [kernel, seen](sg_io_hdr_t* io) {
        ++seen->calls;
        seen->io = *io;
        seen->command.assign(io->cmdp, io->cmdp + io->cmd_len);
        if (io->dxfer_direction == SG_DXFER_TO_DEV)
            seen->sent.assign(static_cast<std::uint8_t*>(io->dxferp),
                              static_cast<std::uint8_t*>(io->dxferp) + io->dxfer_len);
        // The count already includes this call: with interrupts at 2, calls 1 and 2 fail and the
        // third goes through, which makes the 3 calls that row expects.
        if (seen->calls <= kernel.interrupts) {
            errno = EINTR;
            return -1;
        }
        // As with a refused ioctl, the header's answer fields stay unfilled, so the caller can
        // judge only by the result and errno.
        if (kernel.result != 0) {
            errno = kernel.error;
            return kernel.result;
        }
        // std::copy_n, as memcpy may not be given the null data of an empty reply or sense.
        if (io->dxfer_direction == SG_DXFER_FROM_DEV)
            std::copy_n(kernel.reply.data(), std::min<std::size_t>(kernel.reply.size(), io->dxfer_len),
                        static_cast<std::uint8_t*>(io->dxferp));
        std::copy_n(kernel.sense.data(), std::min<std::size_t>(kernel.sense.size(), io->mx_sb_len), io->sbp);
        io->sb_len_wr = static_cast<unsigned char>(kernel.sense.size());
        io->info = kernel.info;
        io->resid = kernel.resid;
        io->status = kernel.status;
        return 0;
    };
}

} // namespace

TEST(ScsiGenericIo, CommandBlocksDirectionsSenseAndResidue)
{
    const Bytes checkSense = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0};
    struct TRow {
        const char* name;
        Bytes command;
        EDirection direction;
        std::uint32_t length;
        TKernel kernel;
        int direct;          // the dxfer_direction the kernel sees
        std::uint32_t dxfer; // the dxfer_len it sees
        bool ok;
        std::uint32_t transferred;
        int calls;
    };
    TKernel interrupted;
    interrupted.interrupts = 2;
    TKernel refused;
    refused.result = -1;
    refused.error = EPERM;
    TKernel check;
    check.info = SG_INFO_CHECK;
    check.status = 0x02;
    check.sense = checkSense;
    // The check flag is set while status stays 0 and there is no sense: the flag alone must be
    // enough to fail the command.
    TKernel hostError;
    hostError.info = SG_INFO_CHECK;
    // 100 bytes asked for less a residue of 10 gives the 90 transferred, and the reply has just
    // that length.
    TKernel shortRead;
    shortRead.resid = 10;
    shortRead.reply = Bytes(90, 0xAB);
    // Taken at its word, 20 - (-4) would claim 24 bytes from a buffer of 20. The command still
    // counts as done, with 0 transferred.
    TKernel oddResidue;
    oddResidue.resid = -4;
    // 20 - 1000 in unsigned 32-bit arithmetic would wrap to 4294966316. Again success with 0
    // transferred is expected.
    TKernel hugeResidue;
    hugeResidue.resid = 1000;
    // The first row passes a length of 512 without a data phase: the kernel must see 0, and the
    // count is 0 too.
    const TRow rows[] = {
        {"no data phase", {0x1B, 0, 0, 0, 0x02, 0}, EDirection::None, 512, {}, SG_DXFER_NONE, 0, true, 0, 1},
        {"data to the device", {0xCE}, EDirection::ToDevice, 4, {}, SG_DXFER_TO_DEV, 4, true, 4, 1},
        {"data from the device", {0xCF}, EDirection::FromDevice, 100, shortRead, SG_DXFER_FROM_DEV, 100, true, 90, 1},
        {"interrupted twice, then done",
         {0x00, 0, 0, 0, 0, 0},
         EDirection::None,
         0,
         interrupted,
         SG_DXFER_NONE,
         0,
         true,
         0,
         3},
        {"refused by the kernel", {0xCE}, EDirection::ToDevice, 4, refused, SG_DXFER_TO_DEV, 4, false, 0, 1},
        {"check condition with sense", {0xCF}, EDirection::FromDevice, 20, check, SG_DXFER_FROM_DEV, 20, false, 0, 1},
        {"transport error", {0xCF}, EDirection::FromDevice, 20, hostError, SG_DXFER_FROM_DEV, 20, false, 0, 1},
        {"negative residue", {0xCF}, EDirection::FromDevice, 20, oddResidue, SG_DXFER_FROM_DEV, 20, true, 0, 1},
        {"residue past the length", {0xCF}, EDirection::FromDevice, 20, hugeResidue, SG_DXFER_FROM_DEV, 20, true, 0, 1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TSeen seen;
        Bytes buffer(row.length, 0x11);
        // Equals no expected count, so each row proves that the count is written, the failing ones
        // included.
        std::uint32_t transferred = 12345;
        const bool ok = platform::ExecuteSgIo(Kernel(row.kernel, &seen), row.command.data(),
                                              static_cast<std::uint8_t>(row.command.size()), row.direction,
                                              buffer.data(), row.length, &transferred);
        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(transferred, row.transferred);
        EXPECT_EQ(seen.calls, row.calls);
        EXPECT_EQ(seen.io.interface_id, 'S');
        EXPECT_EQ(seen.command, row.command);
        EXPECT_EQ(seen.io.dxfer_direction, row.direct);
        EXPECT_EQ(seen.io.dxfer_len, row.dxfer);
        // The buffer is passed in each row, yet its address may reach the kernel only when there
        // is a data phase.
        EXPECT_EQ(seen.io.dxferp == nullptr, row.direction == EDirection::None);
        EXPECT_EQ(seen.io.mx_sb_len, 32);
        // SG_IO takes its timeout in milliseconds, so this is 5 seconds.
        EXPECT_EQ(seen.io.timeout, 5000u);
        if (row.direction == EDirection::ToDevice)
            EXPECT_EQ(seen.sent, Bytes(row.length, 0x11));
        // Only the short read has a reply, which is why the fixed 90 fits.
        if (row.ok && row.direction == EDirection::FromDevice && !row.kernel.reply.empty())
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 90), row.kernel.reply);
    }
    // Without a place for the count the command still runs.
    TSeen seen;
    const std::uint8_t unit[6] = {0x1E, 0, 0, 0, 0, 0};
    // A default TKernel answers with success at the first call. The null buffer goes with length
    // 0.
    EXPECT_TRUE(platform::ExecuteSgIo(Kernel({}, &seen), unit, 6, EDirection::None, nullptr, 0, nullptr));
}
