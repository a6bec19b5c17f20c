#pragma once

#include <QString>

namespace libplayer {

// One token of a rule text. The operator types share a bit with 7; their numeric order is their
// binding strength ("!" above "&&" above "||").
class TSignatureToken
{
public:
    enum ETokenType {
        TT_Invalid = 0,
        TT_Or = 1,
        TT_And = 2,
        TT_Not = 4,
        TT_Term = 8,
        TT_Open = 16,
        TT_Close = 32,
        TT_End = 64,
    };

    TSignatureToken() = default;
    TSignatureToken(qint32 type, const QString& text);

    qint32 GetType() const { return m_type; }
    QString GetText() const { return m_text; }
    bool IsEnd() const { return m_type == TT_End; }
    bool IsInvalid() const { return m_type == TT_Invalid; }
    bool IsOpen() const { return m_type == TT_Open; }
    bool IsClose() const { return m_type == TT_Close; }
    bool IsTerm() const { return m_type == TT_Term; }
    bool IsOperator() const { return (m_type & 7) != 0; }

private:
    qint32 m_type = TT_Invalid;
    QString m_text;
};

} // namespace libplayer
