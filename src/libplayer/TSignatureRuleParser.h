#pragma once

#include "libplayer/TSignatureToken.h"

#include <QString>
#include <memory>
#include <vector>

namespace libplayer {

class TMatchRegurBase;
class TSignatureMatcher;

// Reads a rule text into a tree of rule objects. Terms are "[offset, 'text']" or
// "[offset, h'hex bytes']"; they combine with "!", "&&", "||" (binding in that order, equal
// operators grouping from the left) and parentheses.
class TSignatureRuleParser
{
public:
    using TOperands = std::vector<std::unique_ptr<TMatchRegurBase>>;

    // The tree (owned by the caller), or null for a malformed rule. A non-empty ruleText replaces
    // the parser's text; reading goes on from the parser's position.
    TMatchRegurBase* Parse(const QString& ruleText);
    TSignatureToken NextToken();
    // Null unless the token is a term.
    static TSignatureMatcher* CreateMatcher(const TSignatureToken& token);
    // Combines the top operands; false, nothing changed, when there are too few.
    static bool ApplyOperator(const TSignatureToken& op, TOperands& operands);

private:
    using TOperators = std::vector<TSignatureToken>;

    static void ReduceBefore(const TSignatureToken& incoming, TOperators& operators, TOperands& operands);
    static bool CloseGroup(TOperators& operators, TOperands& operands);
    static TSignatureToken Classify(const QString& text);
    static QByteArray DecodeSignature(const QString& quoted, bool hex);

    qint32 m_pos = 0;
    QString m_text;
};

} // namespace libplayer
