#pragma once

#include "content/records/TZavCode.h"
#include "content/records/TZavFileInfo.h"

#include <QList>
#include <QWidget>

// The player page's "Version choice" strip: the versions of the goods that hold the code being
// played. For now it keeps what the player manager reports and shows no cards yet.
class TFileVersionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TFileVersionWidget(QWidget* parent = nullptr);

    void SetInfo(const QList<TZavFileInfo>& files, const TZavCode& code);

    QList<TZavFileInfo> Files() const { return m_files; }
    TZavCode Code() const { return m_code; }

private:
    QList<TZavFileInfo> m_files;
    TZavCode m_code;
};
