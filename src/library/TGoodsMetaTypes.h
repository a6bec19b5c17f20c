#pragma once

// Makes the goods records known to Qt's meta-type system under their own names, so queued
// signals and invocations by name carry them. Safe to call more than once.
class TGoodsMetaTypes
{
public:
    static void Register();
};
