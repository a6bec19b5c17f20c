#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>

// One-shot worker that removes a list of files off the GUI thread and reports, in one signal,
// which paths were removed (one pair per path, in input order). Folders are never removed.
class TFileDeletor : public QThread
{
    Q_OBJECT
public:
    explicit TFileDeletor(const QStringList& paths, QObject* parent = nullptr);
    ~TFileDeletor() override;

signals:
    void SigDeleteFileDone(QList<QPair<QString, bool>> result);

protected:
    void run() override;

private:
    const QStringList m_paths;
};
