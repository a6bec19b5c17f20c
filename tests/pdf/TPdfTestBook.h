#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TAbstractFile;
class TPdfDocument;
class TPdfRenderCacheMgr;

// A generated book opened the way the reader opens it, loaded on the calling thread.
class TPdfTestBook
{
public:
    TPdfTestBook();
    ~TPdfTestBook();

    // Writes the book; false when the generator failed.
    bool Make(const QJsonObject& description, const QStringList& extra = {});
    // Opens, loads and lays out the written book over a local source.
    bool Open(TPdfRenderCacheMgr* cache = nullptr);
    QString Path() const { return mPath; }
    const QJsonObject& Words() const { return mWords; }
    // The sidecar record of the n-th word with that text on the page.
    QJsonObject Word(int page, const QString& text, int n = 0) const;
    TPdfDocument* Document() const { return mDocument.get(); }
    TAbstractFile* File() const { return mFile.get(); }

    // One page with Courier text at (72, 700).
    static QJsonObject TextPage(const QString& text, int rotate = 0);

private:
    QTemporaryDir mDir;
    QString mPath;
    QJsonObject mWords;
    std::unique_ptr<TAbstractFile> mFile;
    std::unique_ptr<TPdfDocument> mDocument;
};
