#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

// Removes the files and sub-folders of one cache folder last modified at least a number of
// days back, except the listed sub-folders. Runs as a thread or called directly.
class TDeleteCacheFileThread : public QThread
{
    Q_OBJECT

public:
    TDeleteCacheFileThread(QObject* parent, const QString& folder, int days);
    TDeleteCacheFileThread(QObject* parent, const QString& folder, const QStringList& exclusions, int days);

    void run() override;

private:
    bool IsExcluded(const QString& path) const;

    QString mFolder;
    QStringList mExclusions;
    int mDays = 0;
};
