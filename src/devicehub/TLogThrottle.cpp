/*
 * Admits the first line and then one per elapsed period; a refusal leaves *heldBack untouched and
 * only raises the count.
 */
#include "devicehub/TLogThrottle.h"

namespace devicehub {

bool TLogThrottle::Admit(TClock::time_point now, unsigned* heldBack)
{
    if (m_written && now - m_last < m_period) {
        ++m_heldBack;
        return false;
    }
    *heldBack = m_heldBack;
    m_heldBack = 0;
    m_written = true;
    m_last = now;
    return true;
}

} // namespace devicehub
