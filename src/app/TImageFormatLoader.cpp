/*
 * Asks Qt for its image formats once on a low-priority thread; the destructor waits because
 * deleting a running QThread is fatal.
 */
#include "app/TImageFormatLoader.h"

#include <QImageReader>
#include <QThread>

TImageFormatLoader::TImageFormatLoader() : m_thread(QThread::create([] { QImageReader::supportedImageFormats(); }))
{
    m_thread->setObjectName(QStringLiteral("TImageFormats"));
    m_thread->start(QThread::LowPriority);
}

TImageFormatLoader::~TImageFormatLoader()
{
    m_thread->wait();
}
