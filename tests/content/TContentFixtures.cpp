/*
 * Makes test books by running Python generator scripts and hands their results to the tests. The
 * public makers differ only in the script they name and all end in Run, which builds the
 * arguments, waits for the process and reads the layout back when asked. Failure is told by false
 * or an empty path, with the script's error output in the log.
 */
#include "tests/content/TContentFixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

bool TContentFixtures::MakeZav(const QString& out, const QJsonObject& description, const QStringList& extra,
                               QJsonObject* layout)
{
    return Run(QStringLiteral("make_zav.py"), out, description, extra, layout);
}

bool TContentFixtures::MakeZozu(const QString& out, const QJsonObject& description, const QStringList& extra,
                                QJsonObject* layout)
{
    return Run(QStringLiteral("make_zozu.py"), out, description, extra, layout);
}

bool TContentFixtures::MakePdf(const QString& out, const QJsonObject& description, const QStringList& extra,
                               QJsonObject* layout)
{
    return Run(QStringLiteral("make_pdf.py"), out, description, extra, layout);
}

QString TContentFixtures::ZavIn(const QTemporaryDir& dir, const QString& name, const QJsonObject& description,
                                const QStringList& extra, QJsonObject* layout)
{
    const QString path = dir.filePath(name);
    return MakeZav(path, description, extra, layout) ? path : QString();
}

QString TContentFixtures::ZozuIn(const QTemporaryDir& dir, const QString& name, const QJsonObject& description)
{
    const QString path = dir.filePath(name);
    return MakeZozu(path, description) ? path : QString();
}

bool TContentFixtures::WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file both give an empty array.
QByteArray TContentFixtures::ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A linear congruential generator whose unsigned arithmetic wraps at 32 bits, so equal arguments
// give equal bytes everywhere. Bits 16 to 23 are used because the lowest bits of such a generator
// repeat after a short period.
QByteArray TContentFixtures::Pattern(int size, int seed)
{
    QByteArray out(size, '\0');
    quint32 state = quint32(seed) * 2654435761u + 12345u;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        out[i] = char((state >> 16) & 0xFF);
    }
    return out;
}

bool TContentFixtures::Run(const QString& script, const QString& out, const QJsonObject& description,
                           const QStringList& extra, QJsonObject* layout)
{
    const QString python = qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("/usr/bin/python3"));
    // This has no default, so the environment of the test run must set it for the scripts to be
    // found.
    const QString source = qEnvironmentVariable("TAVELO_SOURCE_DIR");
    // The layout sits beside the output under a name derived from it, so runs with different
    // outputs do not mix up their layouts.
    const QString layoutPath = out + QStringLiteral(".layout.json");
    QStringList args{source + QStringLiteral("/tests/fixtures/") + script, out, QStringLiteral("--description-json"),
                     QString::fromUtf8(QJsonDocument(description).toJson(QJsonDocument::Compact))};
    args << extra;
    if (layout)
        args << QStringLiteral("--layout") << layoutPath;
    QProcess p;
    p.start(python, args);
    // The wait comes first: it fails on a timeout of 60 seconds or when Python did not start. The
    // exit code means something only after a normal exit, so it is looked at last.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << script << "failed:" << p.readAllStandardError();
        // After a timeout the generator still runs. Killing it and waiting for its end makes sure
        // it no longer writes to the output once the caller has its answer.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        return false;
    }
    // A layout that cannot be read or parsed shows as an empty object, not as a false result.
    if (layout) {
        *layout = QJsonDocument::fromJson(ReadFile(layoutPath)).object();
        QFile::remove(layoutPath);
    }
    return true;
}
