#pragma once

#include "content/TZavReader.h"
#include "content/TZozuReader.h"

#include <QObject>

struct TLocalGoodsInfo;

// Opens container files with the reader of their kind and copies their content information
// into local-goods records. Used by the one thread that created it; each parse replaces what
// the reader of that kind held.
class TZavParsTool : public QObject
{
    Q_OBJECT
public:
    explicit TZavParsTool(QObject* parent = nullptr);
    ~TZavParsTool() override;

    // True when path is a readable ".zav" or ".zozu" container; fills out when given.
    bool ParseFile(const QString& path, TLocalGoodsInfo* out);
    // The content UUID of a container, also of its ".down" download file; empty on failure.
    QString GetContentUuid(const QString& path);

private:
    TZAVDigitalFileReader* readerFor(const QString& name);

    TZavReader m_zavReader;
    TZozuReader m_zozuReader;
};
