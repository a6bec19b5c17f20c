#pragma once

#include "tests/fakes/TFakeServices.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QStringList>

// The stand-in's file service as the download tests use it: files by name, their bytes and
// the requests they received.
class TDownloadFakes
{
public:
    bool Start(bool tls = false)
    {
        TFakeServices::TOptions options;
        options.tls = tls;
        return m_fakes.Start(options);
    }
    TFakeServices& Fakes() { return m_fakes; }

    // A path below /files: "f", "hop/2/f", "toscheme/ftp/f".
    QString Url(const QString& path) const
    {
        return m_fakes.BaseUrl(QStringLiteral("files")) + QLatin1Char('/') + path;
    }

    bool AddFile(const QString& name, qint64 size, const QJsonObject& modes = QJsonObject(), int seed = 1)
    {
        return m_fakes.AddFile(QJsonObject{{QStringLiteral("name"), name},
                                           {QStringLiteral("size"), size},
                                           {QStringLiteral("seed"), seed},
                                           {QStringLiteral("modes"), modes}});
    }

    // The bytes of a file (a replaced file: seed + 1000).
    QByteArray Content(qint64 size, int seed = 1)
    {
        const QPair<qint64, int> key(size, seed);
        if (!m_content.contains(key))
            m_content.insert(key, TFakeServices::FileContent(size, seed));
        return m_content.value(key);
    }

    // The "Range" headers of the GET requests of a path below /files, oldest first.
    QStringList Ranges(const QString& path) const
    {
        QStringList ranges;
        for (const QJsonValue& value : m_fakes.Requests(QStringLiteral("/files/") + path)) {
            const QJsonObject record = value.toObject();
            if (record.value(QStringLiteral("method")).toString() == QLatin1String("GET"))
                ranges.append(
                    record.value(QStringLiteral("headers")).toObject().value(QStringLiteral("range")).toString());
        }
        return ranges;
    }

    static QByteArray Sha256(const QByteArray& data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    }
    static QByteArray FileSha256(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? Sha256(file.readAll()) : QByteArray();
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    TFakeServices m_fakes;
    QHash<QPair<qint64, int>, QByteArray> m_content;
};
