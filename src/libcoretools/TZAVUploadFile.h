#pragma once

#include "libcoretools/CoreToolsExport.h"

#include <QByteArray>
#include <QString>

// A picture as it was checked: its local name and exactly the bytes read then, so what is sent
// later is what was checked, whatever happens to the path meanwhile.
struct CORETOOLS_EXPORT TZAVUploadFile {
    enum class ERead {
        Read,
        NotAFile,
        TooLarge,
    };

    QString fileName;
    QByteArray data;

    // Reads path once: only a regular file (folders, FIFOs and devices are refused without
    // blocking) of at most limit bytes.
    static ERead Read(const QString& path, qint64 limit, TZAVUploadFile& file);
    // A file name as a part header may carry it: a quote, a backslash or a control character
    // would end or extend the header, so each becomes "_".
    static QString HeaderSafeName(QString name);
};
