#pragma once

#include "player/TTextPager.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// The text viewer's controller: holds the bytes of the text on show, detects and decodes them
// and tells the view what to show. A text is handed on a page at a time: the first piece at
// once, the rest one per pass of the event loop, so a large text shows at once.
class TTextControl : public QObject
{
    Q_OBJECT
public:
    // A text keeps at most this many bytes; a longer one shows its beginning.
    static const qint64 kDefaultTextCap = qint64(64) << 20;

    explicit TTextControl(int pageSize = TTextPager::kDefaultPageSize, qint64 textCap = kDefaultTextCap,
                          QObject* parent = nullptr);
    ~TTextControl() override;

    void Open(const QString& path, const QString& name);
    void LoadFile(const QString& path);
    void ShowData(const QByteArray& data);
    void ClearContent();

    bool IsLoading() const { return m_pager != nullptr; }
    const QByteArray& Data() const { return m_data; }
    QString CurrentPath() const { return m_currentPath; }

public slots:
    void OnChangeTextCode(int index);
    void OnDragFileEnter(QString path, QString name);
    void OnProcessMsg(QString strRev);
    void OnDealWithReceiveData();
    void OnDownloadProgress(qlonglong received, qlonglong total);
    // Hands on at once whatever is still to come (a search needs the whole text).
    void CompleteLoading();

signals:
    void sigEncodeType(int index);
    void sigShowContentText(QString data);
    void sigAppendContentText(QString data);
    void sigClose();
    void sigChangeTitleName(QString name);
    void showWindow();
    // The text was longer than the cap; once per text, after its first piece.
    void sigTextCut();

private slots:
    void OnPageTimer();

private:
    void StartPaging(int index);
    void StopPaging();
    void AnnounceEncoding(int index);

    QString m_currentPath;
    QString m_lastMessage;
    QByteArray m_data;
    std::unique_ptr<TTextPager> m_pager;
    QTimer m_pageTimer;
    int m_pageSize;
    qint64 m_textCap;
    bool m_cutUnannounced = false;
    // The view answers an announced encoding by asking for it again; that decodes nothing anew.
    bool m_announcing = false;
};
