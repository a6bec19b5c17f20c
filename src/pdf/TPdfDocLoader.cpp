/*
 * Loads a document and builds its pages on a thread of its own. The document is borrowed: it is
 * set before the start and must outlive the run.
 */
#include "pdf/TPdfDocLoader.h"

#include "pdf/TPdfDocument.h"

#include <QDebug>
#include <QElapsedTimer>
#include <exception>

TPdfDocLoader::TPdfDocLoader(QObject* parent) : QThread(parent) {}

TPdfDocLoader::~TPdfDocLoader()
{
    // A finished load's document may be gone already; only a running one is asked to stop.
    if (isRunning())
        Stop();
    wait();
}

void TPdfDocLoader::SetDocument(TPdfDocument* document)
{
    mDocument = document;
}

void TPdfDocLoader::Stop()
{
    if (!mDocument)
        return;
    mDocument->RequestStop();
    QElapsedTimer timer;
    timer.start();
    // The first wait is limited only to log a slow stop; the second has no limit, so the thread
    // has ended on return.
    if (!wait(kSlowStopMs)) {
        qWarning() << "TPdfDocLoader::Stop"
                   << "the load is still running after" << kSlowStopMs << "ms";
        wait();
        qWarning() << "TPdfDocLoader::Stop"
                   << "the load ended after" << timer.elapsed() << "ms";
    }
}

void TPdfDocLoader::run()
{
    if (!mDocument || !mDocument->File())
        return;
    // An exception that left run() would end the whole process.
    try {
        mDocument->Load();
        mDocument->BuildPages();
    } catch (const std::exception& e) {
        qWarning() << "TPdfDocLoader::run"
                   << "the load failed:" << e.what();
    } catch (...) {
        qWarning() << "TPdfDocLoader::run"
                   << "the load failed";
    }
}
