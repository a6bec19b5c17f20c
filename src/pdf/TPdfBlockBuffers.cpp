#include "pdf/TPdfBlockBuffers.h"

#include <QMutex>
#include <QMutexLocker>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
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

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

// A page-sized block is fresh memory for each book: it starts on a 2 MiB boundary and its whole
// 2 MiB stretches are marked for huge pages, so that its first touch takes a few faults instead
// of one per 4 KiB page (each costs more than drawing a text page here). Memory the heap hands
// back again is already in place and unaffected; where the system has no huge pages the advice
// fails and nothing changes.
uchar* AllocateBlock(size_t bytes)
{
    if (bytes < 2 * kHugePage)
        return static_cast<uchar*>(std::malloc(bytes));
    void* aligned = nullptr;
    if (posix_memalign(&aligned, kHugePage, bytes) != 0)
        return nullptr;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(aligned) + bytes) & ~(kHugePage - 1);
    madvise(aligned, end - reinterpret_cast<uintptr_t>(aligned), MADV_HUGEPAGE);
    return static_cast<uchar*>(aligned);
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
    std::free(loan->data);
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
        std::free(f.data);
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
