/*
 * Turns a rule text into a match tree with two stacks, one for finished operands and one for
 * pending operators. NextToken cuts the text and Classify types each piece. Parse stacks terms at
 * once but holds an operator back until one that binds no tighter, a closing parenthesis or the
 * end of the text lets ApplyOperator join its operands. Operands sit in unique_ptrs, so a rule
 * given up halfway frees what was built. The read position is not rewound, which is why
 * LoadBuiltInRules makes a new parser for each rule.
 */
#include "libplayer/TSignatureRuleParser.h"

#include "libplayer/TCombiMatchRegur.h"
#include "libplayer/TSignatureMatcher.h"

#include <QRegularExpression>

namespace libplayer {

TMatchRegurBase* TSignatureRuleParser::Parse(const QString& ruleText)
{
    if (!ruleText.isEmpty())
        m_text = ruleText;
    TOperands operands;
    TOperators operators;
    for (TSignatureToken token = NextToken(); !token.IsEnd(); token = NextToken()) {
        if (token.IsTerm()) {
            TSignatureMatcher* matcher = CreateMatcher(token);
            if (!matcher)
                return nullptr;
            operands.emplace_back(matcher);
        } else if (token.IsOperator()) {
            // For A || B && C the && leaves the weaker || waiting, and the end of the text joins B
            // and C first; for A && B || C the || turns A && B into one operand before it is
            // stacked itself.
            ReduceBefore(token, operators, operands);
            operators.push_back(token);
        } else if (token.IsOpen()) {
            operators.push_back(token);
        } else if (token.IsClose()) {
            if (!CloseGroup(operators, operands))
                return nullptr;
        } else {
            return nullptr;
        }
    }
    // An unclosed "(" is dropped; an operator lacking operands is skipped.
    for (; !operators.empty(); operators.pop_back()) {
        if (operators.back().IsOperator())
            ApplyOperator(operators.back(), operands);
    }
    return operands.empty() ? nullptr : operands.front().release();
}

void TSignatureRuleParser::ReduceBefore(const TSignatureToken& incoming, TOperators& operators, TOperands& operands)
{
    // Pending operators that bind at least as tightly take their operands first; a prefix "!"
    // has no left operand to take from them.
    if (incoming.GetType() == TSignatureToken::TT_Not)
        return;
    // An open parenthesis is not an operator, so it ends the loop and keeps the operators outside
    // the group untouched. Comparing with >= groups from the left: A && B && C becomes (A && B) &&
    // C.
    while (!operators.empty() && operators.back().IsOperator() && operators.back().GetType() >= incoming.GetType()) {
        ApplyOperator(operators.back(), operands);
        operators.pop_back();
    }
}

bool TSignatureRuleParser::CloseGroup(TOperators& operators, TOperands& operands)
{
    while (!operators.empty()) {
        const TSignatureToken top = operators.back();
        operators.pop_back();
        if (top.IsOpen())
            return true;
        ApplyOperator(top, operands);
    }
    // No "(" was found, so the ")" is one too many and Parse gives the rule up.
    return false;
}

bool TSignatureRuleParser::ApplyOperator(const TSignatureToken& op, TOperands& operands)
{
    if (op.GetType() == TSignatureToken::TT_Not) {
        if (operands.empty())
            return false;
        // release() must come before reset(), which would otherwise delete the operand that the
        // new node points to.
        TMatchRegurBase* operand = operands.back().release();
        operands.back().reset(new TCombiMatchRegur(TCombiMatchRegur::CO_Not, operand, nullptr));
        return true;
    }
    if (operands.size() < 2 || (op.GetType() != TSignatureToken::TT_And && op.GetType() != TSignatureToken::TT_Or))
        return false;
    TMatchRegurBase* right = operands.back().release();
    operands.pop_back();
    TMatchRegurBase* left = operands.back().release();
    const qint32 operation = op.GetType() == TSignatureToken::TT_And ? TCombiMatchRegur::CO_And
                                                                     : TCombiMatchRegur::CO_Or;
    operands.back().reset(new TCombiMatchRegur(operation, left, right));
    return true;
}

// A symbol ends its token as soon as it is complete, so "!(" gives two tokens without a space
// between them. Inside a bracket neither spaces nor symbols split the text. A "]" ends the token
// even within quotes, so a signature holding that character has to be written in hex.
TSignatureToken TSignatureRuleParser::NextToken()
{
    QString text;
    bool inBracket = false;
    while (m_pos < m_text.size()) {
        const QChar c = m_text.at(m_pos++);
        if (c.isSpace() && !inBracket) {
            if (text.isEmpty())
                continue;
            break;
        }
        text += c;
        if (c == QLatin1Char('['))
            inBracket = true;
        else if (c == QLatin1Char(']'))
            break;
        if (!inBracket
            && (text == QLatin1String("(") || text == QLatin1String(")") || text == QLatin1String("&&")
                || text == QLatin1String("||") || text == QLatin1String("!")))
            break;
    }
    return Classify(text.trimmed());
}

TSignatureToken TSignatureRuleParser::Classify(const QString& text)
{
    static const struct {
        const char* text;
        TSignatureToken::ETokenType type;
    } kSymbols[] = {{"&&", TSignatureToken::TT_And},
                    {"||", TSignatureToken::TT_Or},
                    {"!", TSignatureToken::TT_Not},
                    {"(", TSignatureToken::TT_Open},
                    {")", TSignatureToken::TT_Close}};
    if (text.isEmpty())
        return TSignatureToken(TSignatureToken::TT_End, text);
    for (const auto& symbol : kSymbols) {
        if (text == QLatin1String(symbol.text))
            return TSignatureToken(symbol.type, text);
    }
    // Made here rather than shared: the pattern is only used while rules are parsed.
    const QRegularExpression term(QStringLiteral("^\\[\\s*\\d+\\s*,\\s*[hH]?'.+'\\s*\\]$"));
    return TSignatureToken(term.match(text).hasMatch() ? TSignatureToken::TT_Term : TSignatureToken::TT_Invalid, text);
}

TSignatureMatcher* TSignatureRuleParser::CreateMatcher(const TSignatureToken& token)
{
    if (!token.IsTerm())
        return nullptr;
    const QString text = token.GetText();
    const int open = text.indexOf(QLatin1Char('['));
    const int comma = text.indexOf(QLatin1Char(','), open + 1);
    bool ok = false;
    // The term pattern lets only digits through, so this fails just for a number too large for 32
    // bits, which becomes offset 0.
    qint32 offset = text.mid(open + 1, comma - open - 1).trimmed().toInt(&ok);
    if (!ok)
        offset = 0;
    const int firstQuote = text.indexOf(QLatin1Char('\''));
    // The last quote closes the text, so quotes between the two belong to the signature.
    const int lastQuote = text.lastIndexOf(QLatin1Char('\''));
    const QChar marker = firstQuote > 0 ? text.at(firstQuote - 1) : QChar();
    const bool hex = marker == QLatin1Char('h') || marker == QLatin1Char('H');
    return new TSignatureMatcher(offset, DecodeSignature(text.mid(firstQuote + 1, lastQuote - firstQuote - 1), hex));
}

QByteArray TSignatureRuleParser::DecodeSignature(const QString& quoted, bool hex)
{
    if (!hex)
        return quoted.toUtf8();
    // Characters other than hex digits are dropped, so 'ff d8' and 'ffd8' give the same two bytes.
    QByteArray digits;
    for (const QChar c : quoted) {
        const char l = c.toLatin1();
        if ((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f') || (l >= 'A' && l <= 'F'))
            digits += l;
    }
    // Pairs form from the right: with an odd count the first digit alone is the first byte.
    return QByteArray::fromHex(digits);
}

} // namespace libplayer
