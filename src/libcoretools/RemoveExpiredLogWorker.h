#pragma once

#include <QThread>

// Deletes dated log folders and files beyond the newest ten in the log folder. Links are
// removed as links: nothing outside the log folder is touched.
class RemoveExpiredLogWorker : public QThread
{
    Q_OBJECT

protected:
    void run() override;

private:
    static void RemoveOldFolders(const QString& logDir);
    static void RemoveOldFiles(const QString& logDir, const QString& application);
};
