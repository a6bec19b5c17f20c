#include "pdf/TPdfBlockBuffers.h"

#include <QMutex>
#include <QMutexLocker>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

struct TPdfBlockBufferState {
    QMutex mutex;
    int keep = 0;
    bool open = true;
    int reused = 0;
    struct TFree {
        uchar* data;
        size_t bytes;
    };
    std::vector<TFree> free; // oldest first
};

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t PageBytes(size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// A block of 2 MiB or more is mapped on its own, aligned to 2 MiB and marked for huge pages:
// the first touch of fresh memory then takes a few faults instead of one per 4 KiB page, which
// costs more than drawing a text page. Where the system has no huge pages it maps 4 KiB pages
// as before. Smaller blocks come from the heap.
uchar* AllocateBlock(size_t bytes)
{
    if (bytes < kHugePage)
        return static_cast<uchar*>(std::malloc(bytes));
    const size_t length = PageBytes(bytes);
    if (length > SIZE_MAX - kHugePage)
        return nullptr;
    const size_t reserve = length + kHugePage;
    void* mapped = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const size_t tail = start + reserve - (aligned + length))
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<uchar*>(aligned);
}

void FreeBlock(uchar* data, size_t bytes)
{
    if (!data)
        return;
    if (bytes < kHugePage)
        std::free(data);
    else
        munmap(data, PageBytes(bytes));
}

// Travels with a handed-out buffer to the image's cleanup.
struct TLoan {
    std::shared_ptr<TPdfBlockBufferState> state;
    uchar* data;
    size_t bytes;
};

} // namespace

// The image's last copy went: the buffer is kept while there is room, else freed.
static void GiveBack(void* info)
{
    auto* loan = static_cast<TLoan*>(info);
    {
        QMutexLocker lock(&loan->state->mutex);
        auto& kept = loan->state->free;
        if (loan->state->open && int(kept.size()) < loan->state->keep) {
            kept.push_back({loan->data, loan->bytes});
            loan->data = nullptr;
        }
    }
    FreeBlock(loan->data, loan->bytes);
    delete loan;
}

TPdfBlockBuffers::TPdfBlockBuffers(int keep) : mState(std::make_shared<TPdfBlockBufferState>())
{
    mState->keep = keep;
}

TPdfBlockBuffers::~TPdfBlockBuffers()
{
    {
        QMutexLocker lock(&mState->mutex);
        mState->open = false;
    }
    Release();
}

void TPdfBlockBuffers::Release()
{
    std::vector<TPdfBlockBufferState::TFree> drop;
    {
        QMutexLocker lock(&mState->mutex);
        drop.swap(mState->free);
    }
    for (const TPdfBlockBufferState::TFree& f : drop)
        FreeBlock(f.data, f.bytes);
}

QImage TPdfBlockBuffers::Take(int width, int height)
{
    if (width <= 0 || height <= 0 || width > (INT_MAX - 3) / 4)
        return QImage();
    const int stride = width * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    uchar* data = nullptr;
    {
        QMutexLocker lock(&mState->mutex);
        auto& kept = mState->free;
        for (size_t i = kept.size(); i-- > 0;) {
            if (kept[i].bytes == bytes) {
                data = kept[i].data;
                kept.erase(kept.begin() + long(i));
                ++mState->reused;
                break;
            }
        }
    }
    if (!data)
        data = AllocateBlock(bytes);
    if (!data) {
        // The kept buffers of other sizes stand in the way: the system gets them back first.
        Release();
        data = AllocateBlock(bytes);
        if (!data)
            return QImage();
    }
    auto* loan = new TLoan{mState, data, bytes};
    QImage image(data, width, height, stride, QImage::Format_RGB32, &GiveBack, loan);
    if (image.isNull())
        GiveBack(loan);
    return image;
}

int TPdfBlockBuffers::Kept() const
{
    QMutexLocker lock(&mState->mutex);
    return int(mState->free.size());
}

int TPdfBlockBuffers::Reused() const
{
    QMutexLocker lock(&mState->mutex);
    return mState->reused;
}
