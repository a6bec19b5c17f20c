/*
 * Takes text bytes from a file, a dropped path or a received message and hands them to the view as
 * decoded pieces. Open clears the old text, then LoadFile and ShowData cap the bytes, detect and
 * announce the encoding and start the paging; a zero timer sends the remaining pieces. Holding a
 * pager is what marks a text as still loading, so pager and timer are stopped together.
 */
#include "player/TTextControl.h"

#include "player/TextEncoding.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

TTextControl::TTextControl(int pageSize, qint64 textCap, QObject* parent)
    : QObject(parent), m_pageSize(pageSize), m_textCap(textCap)
{
    m_pageTimer.setInterval(0);
    connect(&m_pageTimer, &QTimer::timeout, this, &TTextControl::OnPageTimer);
}

TTextControl::~TTextControl() = default;

void TTextControl::Open(const QString& path, const QString& name)
{
    StopPaging();
    // The view and the bytes are emptied before the read, so a path that cannot be read leaves an
    // empty view and a later change of encoding cannot bring the old text back.
    emit sigShowContentText(QString());
    m_currentPath = path;
    m_data.clear();
    emit sigChangeTitleName(name);
    LoadFile(path);
}

// Only a regular file is read: a pipe or a device would never end.
void TTextControl::LoadFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    // One byte beyond the cap lets ShowData tell a longer text from one that just fits.
    ShowData(file.read(m_textCap + 1));
}

void TTextControl::ShowData(const QByteArray& data)
{
    StopPaging();
    m_data = data;
    m_cutUnannounced = false;
    if (m_data.size() > m_textCap) {
        qWarning() << "text viewer: the text has" << m_data.size() << "bytes or more; only the first" << m_textCap
                   << "are shown";
        m_data.truncate(int(m_textCap));
        m_cutUnannounced = true;
    }
    const int index = DetectTextEncoding(m_data);
    AnnounceEncoding(index);
    StartPaging(index);
}

void TTextControl::ClearContent()
{
    StopPaging();
    emit sigShowContentText(QString());
    m_lastMessage.clear();
}

void TTextControl::OnChangeTextCode(int index)
{
    if (m_announcing)
        return;
    AnnounceEncoding(index);
    StartPaging(index);
}

void TTextControl::AnnounceEncoding(int index)
{
    m_announcing = true;
    emit sigEncodeType(index);
    m_announcing = false;
}

void TTextControl::StartPaging(int index)
{
    m_pager.reset(new TTextPager(m_data, index, m_pageSize));
    emit sigShowContentText(m_pager->Next());
    // A slot of the signal above may have ended the paging, so the pager is tested again.
    if (m_pager && m_pager->AtEnd())
        StopPaging();
    else if (m_pager)
        m_pageTimer.start();
    // Cleared on first use, so decoding the same text again in another encoding does not report
    // the cut twice.
    if (m_cutUnannounced) {
        m_cutUnannounced = false;
        QTimer::singleShot(0, this, &TTextControl::sigTextCut);
    }
}

void TTextControl::StopPaging()
{
    m_pageTimer.stop();
    m_pager.reset();
}

void TTextControl::OnPageTimer()
{
    if (!m_pager) {
        m_pageTimer.stop();
        return;
    }
    const QString piece = m_pager->Next();
    const bool done = m_pager->AtEnd();
    // Stopped before the signal, so a slot that opens another text does not have its new pager
    // dropped here.
    if (done)
        StopPaging();
    if (!piece.isEmpty())
        emit sigAppendContentText(piece);
}

void TTextControl::CompleteLoading()
{
    if (!m_pager)
        return;
    const QString rest = m_pager->Rest();
    StopPaging();
    if (!rest.isEmpty())
        emit sigAppendContentText(rest);
}

void TTextControl::OnDragFileEnter(QString path, QString name)
{
    Open(path, name);
}

void TTextControl::OnProcessMsg(QString strRev)
{
    // The message is kept until OnDealWithReceiveData or ClearContent clears it; until then a
    // repeat asks for no window.
    if (strRev == m_lastMessage)
        return;
    m_lastMessage = strRev;
    emit showWindow();
}

void TTextControl::OnDealWithReceiveData()
{
    const QJsonDocument document = QJsonDocument::fromJson(m_lastMessage.toUtf8());
    if (document.isObject()) {
        const QJsonObject object = document.object();
        const QString filePath = object.value(QStringLiteral("filePath")).toString();
        const QString fileName = object.value(QStringLiteral("fileName")).toString();
        if (!filePath.isEmpty())
            Open(filePath, fileName);
    }
    m_lastMessage.clear();
}

void TTextControl::OnDownloadProgress(qlonglong received, qlonglong total)
{
    Q_UNUSED(received);
    Q_UNUSED(total);
}
