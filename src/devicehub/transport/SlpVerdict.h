#pragma once

#include "devicehub/transport/SlpPacket.h"

namespace devicehub {

// How the packet that came back after a transmission is judged. Everything but Accepted and
// PenReset makes the sender try again.
enum class ESlpVerdict {
    Accepted = 0,
    NoAnswer = 1,
    OtherSequence = 2,
    Nak = 3,
    Pushed = 4,
    PenReset = 5,
    OtherType = 6,
};

// sent: the packet as written (type at byte 1, sequence bytes 2-3); answer: none when nothing came
// in time. The sequence is compared without bit 15.
ESlpVerdict SlpJudgeAnswer(const uint8_t* sent, const TSlpPacket* answer);

} // namespace devicehub
