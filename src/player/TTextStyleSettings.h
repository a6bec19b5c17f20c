#pragma once

#include <QColor>
#include <QString>

// The text viewer's display settings; they last as long as the view and are stored nowhere.
struct TTextStyleSettings {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    qint32 reserved = 0;
    qint32 fontSizeIndex = 9;
    QColor background = Qt::white;
    QColor text = Qt::black;
    QString fontFamily = QString::fromUtf8("微软雅黑");
};
