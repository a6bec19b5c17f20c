#pragma once

#include <QMetaType>

// How the play of one code went, as the code receiver hears it.
enum EPlayStatus : int {
    PlayListSent = 0,
    FileNotFound = 1,
    InvalidPlayFile = 2,
    ContentLoadingFailed = 4,
    InvalidContent = 6,
    PlayerBusy = 7,
    // A goods file holding the code is damaged (cut short, broken) and nothing else played it.
    DamagedFile = 8
};

Q_DECLARE_METATYPE(EPlayStatus)
