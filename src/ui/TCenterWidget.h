#pragma once

#include "player/EPlayStatus.h"
#include "web/EJsRequestType.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStackedWidget>
#include <QString>
#include <QUrl>

#include <functional>

class TLinkActions;
class TNoticePage;
class TStackedChildWidget;

// The centre of the main window: named pages of which one is shown, a back/forward history of
// pages, and the dispatcher of "tavelo" links. A link whose host names a page shows that page
// (made by its factory on the first link) and hands it the link; a link whose host names an
// action performs it. Every link is checked first (TLinkRules). A shop link that cannot be shown
// (no usable home server address, the web engine refused) shows the notice page saying why.
class TCenterWidget : public QStackedWidget
{
    Q_OBJECT
public:
    // Makes the page of a name; the host is passed so that a page can connect its own signals.
    using TPageFactory = std::function<TStackedChildWidget*(TCenterWidget* host)>;

    explicit TCenterWidget(QWidget* parent = nullptr);

    // The factory of one of the page names; false for another name or a page already made.
    bool RegisterPage(const QString& name, TPageFactory factory);
    // Whether a link's host (lower case) names a page rather than an action.
    static bool IsPageName(const QString& host);
    // The dispatcher: the page of a page link (made on first use), null for an action or an
    // ignored link.
    TStackedChildWidget* GetPage(const QUrl& url);
    void CloseAllPages();
    QString CurrentPageName() const;
    // Why the shop page cannot show a link's address, in words; empty when it can try.
    static QString ShopNotice(const QUrl& target);
    // For tests and the window: the history and its index.
    QList<TStackedChildWidget*> History() const { return m_history; }
    int HistoryIndex() const { return m_index; }

signals:
    void UrlChanged(QUrl url);
    QByteArray JsRequested(EJsRequestType type, QByteArray param);
    void GetFocus();

public slots:
    void GoBack();
    void GoForward();
    void GoToUrl(QUrl url);
    // A link from outside the program (the start-up argument, a later start's hand-over): an
    // action that acts with the user's account runs only after the user said yes to it.
    void GoToOutsideUrl(QUrl url);
    // Whether such a link may go on: asks the user for those actions, true for anything else.
    bool ConfirmOutsideUrl(const QUrl& url);
    void OnCloseCurrentPage();
    void OnRemoveAuthorityHistory(QString authority);
    void OnPlayStatusChanged(EPlayStatus status);

private:
    TStackedChildWidget* MakePage(const QString& name);
    // The notice page (made once) showing text, logged with the link it stands for.
    TStackedChildWidget* Notice(const QString& text, const QUrl& url);
    TStackedChildWidget* Current() const { return m_index >= 0 ? m_history.at(m_index) : nullptr; }
    // Leaves the current page and shows history[index], reporting its URL.
    void SwitchTo(int index);
    void RegisterDefaultPages();

    QMap<QString, TStackedChildWidget*> m_pages;
    QMap<QString, TPageFactory> m_factories;
    QList<TStackedChildWidget*> m_history;
    int m_index = -1;
    TLinkActions* m_actions = nullptr;
    TNoticePage* m_notice = nullptr;
};
