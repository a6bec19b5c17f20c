/*
 * Turns the packet that came back into one verdict, looking at its type before its sequence, so
 * that a refusal counts whatever sequence it carries.
 */
#include "devicehub/transport/SlpVerdict.h"

namespace devicehub {

ESlpVerdict SlpJudgeAnswer(const uint8_t* sent, const TSlpPacket* answer)
{
    if (!answer)
        return ESlpVerdict::NoAnswer;
    if (answer->type == kSlpNak)
        return ESlpVerdict::Nak;
    if (answer->type == kSlpPushed)
        return ESlpVerdict::Pushed;
    // The acknowledgement of a reset counts with any sequence; only its type is looked at.
    if (sent[1] == kSlpReset)
        return answer->type == kSlpAck ? ESlpVerdict::Accepted : ESlpVerdict::OtherType;
    // Bit 7 of the high byte is masked on both sides, so sent bytes 0x80 0x05 match an answer with
    // 0x00 0x05.
    const bool sameSequence = (answer->sequenceHigh & 0x7F) == (sent[2] & 0x7F) && answer->sequenceLow == sent[3];
    if (!sameSequence)
        return ESlpVerdict::OtherSequence;
    if (answer->type == kSlpAck)
        return ESlpVerdict::Accepted;
    if (answer->type == kSlpReset)
        return ESlpVerdict::PenReset;
    return ESlpVerdict::OtherType;
}

} // namespace devicehub
