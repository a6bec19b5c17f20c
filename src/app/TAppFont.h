#pragma once

#include <QString>
#include <QStringList>

// The program's font family and the installed CJK faces that stand in for it where it is
// missing. The program and the tests that measure text share them, so both lay text out in the
// same face.
class TAppFont
{
public:
    static QString Family();
    // The Windows font names the program and its settings use (the program's family among them),
    // each shown through the same installed stand-ins.
    static QStringList WindowsFamilies();
    // The installed faces that stand in for the Windows names, in the order they are tried.
    static QStringList StandIns();
    // Installs the stand-ins for every Windows name process-wide; installing them again changes
    // nothing.
    static void InstallSubstitutions();
    // The installed face text in this family is drawn with: the family itself when installed, else
    // the first installed stand-in of a Windows name, else the family.
    static QString InstalledFace(const QString& family);
};
