#pragma once

#include <QImage>
#include <memory>

struct TPdfBlockBufferState;

// Pixel buffers of rendered blocks, kept for the next block of the same byte size once the
// cache lets go of them: a reader fills its cache once per book, and every later block of the
// book reuses memory the process already holds instead of asking the system for fresh pages,
// which costs more than drawing a text page. A large buffer starts on a 2 MiB boundary and is
// marked for huge pages, so that fresh memory costs a few faults rather than one per 4 KiB
// page. The buffers come back from whichever thread drops an image's last copy; they may
// outlive this object.
class TPdfBlockBuffers
{
public:
    explicit TPdfBlockBuffers(int keep);
    ~TPdfBlockBuffers();
    TPdfBlockBuffers(const TPdfBlockBuffers&) = delete;
    TPdfBlockBuffers& operator=(const TPdfBlockBuffers&) = delete;

    // An RGB32 image of width x height (contents undefined); null when no memory can be had,
    // after every kept buffer was given back to the system.
    QImage Take(int width, int height);
    // Gives every kept buffer back to the system (a closed book's blocks are not kept for long).
    void Release();
    // Buffers kept now, and those handed out since the start that were kept ones.
    int Kept() const;
    int Reused() const;

private:
    std::shared_ptr<TPdfBlockBufferState> mState;
};
