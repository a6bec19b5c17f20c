#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

// Process-wide signal hub: components emit here and whoever cares connects, so pages,
// dialogs, the script bridge and the main window reach each other without knowing each other.
// Lives on the GUI thread (first use); emits from other threads are queued to receivers there.
class TSignalBridgeManager : public QObject
{
    Q_OBJECT
public:
    static TSignalBridgeManager* Instance();

    // Emits GoToUrl with "tavelo://url?url=<percent-encoded UTF-8 of url>".
    void OpenWebPage(const QString& url);

signals:
    void ShowMask(QRect exceptonRect);
    void HideMask();
    void GoToUrl(QUrl url);
    // A link that came from outside the program; its actions ask the user first.
    void GoToOutsideUrl(QUrl url);
    void CloseCurrentPage();
    void CodeReceived(QString zavCode, QString isliCode);
    void AcceptLeavePayForOnce();
    void ClearHistoryWhenNextLoadUrlFinished();
    void PaySuccess();
    void PromptQQIsNotInstalled();
    void CloseAllPreviousDialogs();
    void IsliCodeHasDigitalGoods(QStringList lstGoodsId);
    void IsliPageBuyBtnClicked(QStringList lstGoodsId);
    void PasswordReset(QString userName, QString password);
    void PortraitReset();
    void SendDownloadStatusToJs(QString goodsId, int status);
    void RemoveAuthorityHistory(QString authority);
    void GetGoodsInstall();
    void SearchPrefixCodeList(QList<QPair<QString, int>> lstPrefixVersion);
    void LocalGoodsDeleted(QString goodsId);
    void CurrentDownloadDirChanged(QString path);

private:
    TSignalBridgeManager();
};
