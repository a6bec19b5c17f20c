#pragma once

#include "library/ELoginStatus.h"
#include "ui/ENavigationItemType.h"
#include "web/EJsRequestType.h"
#include "widgets/TQssWidget.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>

class TNavigationItemWidget;

// The column on the left of the main window: "Recommendations" (shop home, shop list) and "My"
// (pen, downloads, orders, messages, cart). Entries open pages or ask for a login; the window
// keeps the highlight in step with the page shown; downloads and cart carry counters.
class TNavigationWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TNavigationWidget(QWidget* parent = nullptr);

    // The highlighted entry's type, -1 when none is.
    int CheckedItem() const;
    TNavigationItemWidget* Item(ENavigationItemType type) const;
    void SetCount(ENavigationItemType type, int count);
    void QueryCartCount();

signals:
    void RequestLogin();

public slots:
    void SetChecked(ENavigationItemType type);
    void UnCheckAll();
    QByteArray OnJsRequested(EJsRequestType type, QByteArray param);
    void OnStoreClicked();
    void OnShopClicked();
    void OnDeviceClicked();
    void OnDownloadClicked();
    void OnOrderClicked();
    void OnMessageClicked();
    void OnCartClicked();
    void OnLoginStatusChanged(ELoginStatus status);
    void OnDownloadCountChanged(int count);
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

private:
    TNavigationItemWidget* AddItem(ENavigationItemType type, void (TNavigationWidget::*slot)());
    // Opens the page when the pen is ready, else says that it is not connected.
    void GoWithPen(const char* url);
    // Opens the shop page when an account is logged in, else asks for the login.
    void OpenWithAccount(const QString& page);

    QList<TNavigationItemWidget*> m_items;
};
