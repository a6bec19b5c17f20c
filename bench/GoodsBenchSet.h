#pragma once

#include "tests/library/TLibraryTestFiles.h"

#include <QTemporaryDir>

class TLibraryManagerNew;

// The goods views' benchmark data in the real library: 1,000 goods files (copies of a generated
// ".zav" and ".zozu" under goods names) in a watched folder and 1,000 cloud goods, half of them
// also local. Start waits until every file is listed; Stop ends the process-wide objects.
class TGoodsBenchSet
{
public:
    static constexpr int kFiles = 1000;
    static constexpr int kCloud = 1000;

    bool Start();
    void Stop();
    // The cloud goods again, as a login's records would bring them.
    void FillCloud();

private:
    bool MakeFiles();
    bool WaitForLocalFiles(TLibraryManagerNew* library);

    QTemporaryDir m_dir;
    TFakeGoodsSource m_source;
};
