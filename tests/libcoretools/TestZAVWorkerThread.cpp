// A transfer manager's worker ended after the application object has gone, as a static's
// destructor at exit does: what lives on the worker is still deleted, and the worker stops.
#include "libcoretools/TZAVWorkerThread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

#include <gtest/gtest.h>

TEST(ZAVWorkerThread, EndAfterTheApplicationDeletesWhatLivesOnTheWorker)
{
    int argc = 1;
    char name[] = "TestZAVWorkerThread";
    char* argv[] = {name, nullptr};
    auto* app = new QCoreApplication(argc, argv);
    QObject owner;
    TZAVWorkerThread worker(&owner);
    int deleted = 0;
    auto* task = new QObject;
    QObject::connect(task, &QObject::destroyed, [&deleted] { ++deleted; });
    QObject::connect(worker.AccessManager(), &QObject::destroyed, [&deleted] { ++deleted; });
    worker.Adopt(task);
    ASSERT_TRUE(worker.Thread()->isRunning());
    delete app;

    worker.DeleteNow(task);
    EXPECT_EQ(deleted, 1);
    worker.End();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(worker.Thread()->isRunning());
}
