/*
 * Evaluates one operator node of a rule tree by putting the same file path to its operands and
 * combining their answers. A missing operand or an unknown operation gives false.
 */
#include "libplayer/TCombiMatchRegur.h"

namespace libplayer {

TCombiMatchRegur::TCombiMatchRegur(qint32 operation, TMatchRegurBase* left, TMatchRegurBase* right)
    : m_operation(operation), m_left(left), m_right(right)
{
}

TCombiMatchRegur::~TCombiMatchRegur()
{
    delete m_left;
    delete m_right;
}

bool TCombiMatchRegur::Match(const QString& filePath) const
{
    switch (m_operation) {
    case CO_And:
        return m_left && m_right && m_left->Match(filePath) && m_right->Match(filePath);
    case CO_Or:
        return m_left && m_right && (m_left->Match(filePath) || m_right->Match(filePath));
    case CO_Not: {
        // The one operand may stand on either side, left being preferred.
        const TMatchRegurBase* operand = m_left ? m_left : m_right;
        return operand && !operand->Match(filePath);
    }
    default:
        return false;
    }
}

} // namespace libplayer
