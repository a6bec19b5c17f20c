#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// PDF files kept on disk for the reader: the cache folder, a map from a book's key to its
// file, a scan of the reader's runtime folder, and MD5-named cache files.
class TPdfCacheFileIndex
{
public:
    TPdfCacheFileIndex();

    static TPdfCacheFileIndex* Instance();
    void EnsureFolder();
    QString Folder() const { return mFolder; }
    // The folder the scan reads.
    static QString ScanFolder();
    void ScanTempFolder();
    bool Register(const QString& key, const QString& path);
    bool Lookup(const QString& key, QString& path) const;
    bool Contains(const QString& key) const;
    bool Exists(const QString& key) const;
    QString CachePath(const QString& key) const;
    static QByteArray Md5Hex(const QString& text);
    void RemoveAll();

private:
    QString mFolder;
    QHash<QString, QString> mFiles;
};
