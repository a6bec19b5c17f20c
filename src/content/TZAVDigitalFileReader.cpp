#include "content/TZAVDigitalFileReader.h"

QStringList TZAVDigitalFileReader::GetResources(const QString& code) const
{
    Q_UNUSED(code)
    return QStringList();
}
