#pragma once

#include "libcoretools/TZAVSupportParam.h"

// The library's kept start-up record and the steps of start-up and release. The record is
// written only by Create, which runs before anything else of the library, so it has no lock.
class TZAVSupportImpl
{
public:
    static void Create(const TZAVSupportParam& param);
    static void Release();

    static bool Accepts(const TZAVSupportParam& param);
    static const TZAVSupportParam& Param();

    // The client-type table: the kept client type as the services know it; empty for a type
    // without a row.
    static QString ClientFlag();
    static QString SystemName();

private:
    static TZAVSupportParam& Kept();
};
