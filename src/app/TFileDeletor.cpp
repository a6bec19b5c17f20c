#include "app/TFileDeletor.h"

#include <QFile>
#include <QMetaType>

TFileDeletor::TFileDeletor(const QStringList& paths, QObject* parent) : QThread(parent), m_paths(paths)
{
    // The report is queued to the owner's thread.
    qRegisterMetaType<QList<QPair<QString, bool>>>("QList<QPair<QString,bool> >");
}

TFileDeletor::~TFileDeletor()
{
    // The owning view may go away mid-run; destroying a running thread would abort the process.
    wait();
}

void TFileDeletor::run()
{
    QList<QPair<QString, bool>> result;
    result.reserve(m_paths.size());
    // A plain unlink: a folder is refused, a link is removed itself rather than its target.
    for (const QString& path : m_paths)
        result.append(qMakePair(path, QFile::remove(path)));
    emit SigDeleteFileDone(result);
}
