#pragma once

#include "player/TOfficeAppManager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QTemporaryDir>

// The office viewer as the text viewer's tests use it: the fake soffice (tests/player/
// fake_soffice.py) first on PATH, logging each run, and a label in place of the PDF reader.
class TTextViewerOffice
{
public:
    // Installs the fake into dir/bin; mode as fake_soffice.py takes it.
    static bool Install(const QTemporaryDir& dir, const QString& fakeScript, const char* mode)
    {
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString fake = bin + QStringLiteral("/soffice");
        if (!QDir().mkpath(bin) || !QFile::copy(fakeScript, fake)
            || !QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return false;
        qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        qputenv("FAKE_SOFFICE_LOG", QFile::encodeName(LogPath(dir)));
        qputenv("FAKE_SOFFICE_MODE", mode);
        TOfficeAppManager::Instance()->SetPdfWidgetFactory(&StandInPdf);
        return true;
    }

    // The fake's runs so far (arguments, the input's SHA-256); take removes them, so take only
    // while no run can be writing.
    static QList<QJsonObject> Runs(const QTemporaryDir& dir, bool take = false)
    {
        QFile log(LogPath(dir));
        QList<QJsonObject> runs;
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                const QJsonObject run = QJsonDocument::fromJson(line).object();
                if (!run.isEmpty())
                    runs << run;
            }
        }
        if (take)
            log.remove();
        return runs;
    }

private:
    static QString LogPath(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("runs.jsonl")); }

    static QWidget* StandInPdf(const QString& path, QWidget* parent)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? new QLabel(QString::fromLatin1(file.read(8)), parent) : nullptr;
    }
};
