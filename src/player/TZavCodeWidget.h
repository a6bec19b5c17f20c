#pragma once

#include "content/records/TZavCode.h"
#include "player/EPlayStatus.h"
#include "widgets/TQssWidget.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class TPlayerManager;
class TZavCodeSearcher;

// Where a printed code becomes an action; also the main window's outer content widget
// ("MainWidget"), with nothing visible of its own. An ISLI page code opens its web page; any other
// goes to the player manager while no earlier code is pending (codes meanwhile are dropped); a
// failed play, and the pen's offline list, are looked up on the own server and end in the shop's
// goods pages, the download page or "Didn't find anything". GUI thread only.
class TZavCodeWidget : public TQssWidget
{
    Q_OBJECT
public:
    // What the receiver depends on, replaceable for tests; empty members take the program's own.
    struct TSettings {
        TPlayerManager* manager = nullptr; // whose play status is heard
        std::function<void(const TZavCode&)> play;
        std::function<bool(const QString& prefixText)> isDownloading;
        std::function<void(const QString& text, QWidget* parent)> prompt;
        int lookupTimeoutMs = 20000; // the request layer has no time-out of its own
    };

    explicit TZavCodeWidget(QWidget* parent = nullptr);
    TZavCodeWidget(QWidget* parent, TSettings settings);
    ~TZavCodeWidget() override;

    QList<TZavCode> PendingCodes() const { return m_pending; }
    // What the user is told when the goods file holding a code is damaged.
    static QString DamagedFileText();

public slots:
    void OnZavCodeCaptured(TZavCode code);
    void OnPlayStatusChanged(EPlayStatus status);
    void OnIsliPageBuyBtnClicked(QStringList lstGoodsId);
    void OnSearchPrefixCodeList(QList<QPair<QString, int>> lstPrefixVersion);

protected:
    // A close of the window ends the lookup under way: its answer must not open a prompt inside
    // the window's close.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SearchPendingCodes();
    void OnSearchFinished(bool ok, const QStringList& goodsIds);
    void OnLookupTimedOut();
    void EndLookup();
    // False when no id is left to open.
    bool OpenGoodsPages(const QStringList& goodsIds);
    void ReportNothingFound();

    TSettings m_settings;
    QList<TZavCode> m_pending;
    QPointer<TZavCodeSearcher> m_searcher;
    QTimer m_lookupGuard;
};
