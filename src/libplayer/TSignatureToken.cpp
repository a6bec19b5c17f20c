/*
 * Keeps type and text as given; nothing here checks that they agree.
 */
#include "libplayer/TSignatureToken.h"

namespace libplayer {

TSignatureToken::TSignatureToken(qint32 type, const QString& text) : m_type(type), m_text(text) {}

} // namespace libplayer
