#pragma once

#include "libplayer/TMatchRegurBase.h"

namespace libplayer {

// An operator node of a rule; it owns its operands.
class TCombiMatchRegur : public TMatchRegurBase
{
public:
    enum ECombiOperation {
        CO_And = 1,
        CO_Or = 2,
        CO_Not = 3,
    };

    // right is null for CO_Not.
    TCombiMatchRegur(qint32 operation, TMatchRegurBase* left, TMatchRegurBase* right);
    ~TCombiMatchRegur() override;
    TCombiMatchRegur(const TCombiMatchRegur&) = delete;
    TCombiMatchRegur& operator=(const TCombiMatchRegur&) = delete;

    // And and Or consult right only when left does not decide.
    bool Match(const QString& filePath) const override;

    qint32 GetOperation() const { return m_operation; }
    const TMatchRegurBase* GetLeft() const { return m_left; }
    const TMatchRegurBase* GetRight() const { return m_right; }

private:
    qint32 m_operation = 0;
    TMatchRegurBase* m_left = nullptr;
    TMatchRegurBase* m_right = nullptr;
};

} // namespace libplayer
