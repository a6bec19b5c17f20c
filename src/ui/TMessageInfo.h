#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// A message for the main window's strip. Nothing fills the two numbers and the second text
// yet; they are logged and kept.
struct TMessageInfo {
    int type = 0;
    int id = 0;
    QString text;
    QString secondText;
    QUrl detailUrl;
};

Q_DECLARE_METATYPE(TMessageInfo)
