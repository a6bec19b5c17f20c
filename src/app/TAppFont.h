#pragma once

#include <QString>

// The program's font family and the installed CJK faces that stand in for it where it is
// missing. The program and the tests that measure text share them, so both lay text out in the
// same face.
class TAppFont
{
public:
    static QString Family();
    // Installs the stand-ins for Family() process-wide; installing them again changes nothing.
    static void InstallSubstitutions();
};
