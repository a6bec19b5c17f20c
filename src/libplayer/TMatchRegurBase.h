#pragma once

#include <QtGlobal>

class QString;

namespace libplayer {

// One node of a file-type rule: a term or an operator over terms.
class TMatchRegurBase
{
public:
    virtual ~TMatchRegurBase() = default;
    // With an empty filePath the bytes handed to the signature table are tested.
    virtual bool Match(const QString& filePath) const = 0;
};

} // namespace libplayer
