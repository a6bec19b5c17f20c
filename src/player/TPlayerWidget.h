#pragma once

#include "content/THotAreaPageNode.h"
#include "content/records/TZavCode.h"
#include "content/records/TZavFileInfo.h"
#include "player/TPlayerInfo.h"
#include "widgets/TStackedChildWidget.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

class QLabel;
class QPushButton;
class TFileVersionWidget;
class TPlayItemWidget;
class TPlayerManager;
class TPlayerStackedWidget;
class QStackedWidget;

enum PlayerPluginCategory {
    PPC_Video = 1,
    PPC_Audio = 2,
    PPC_Image = 3,
    PPC_Flash = 4,
    PPC_Pdf = 5,
    PPC_Text = 7,
};

// The page "player": plays a code's play list item by item, each in the plug-in whose formats
// hold the item's suffix, with the versions of the goods below. Items of the list advance 3000 ms
// after the last one ended (audio, video) or was shown (the others).
class TPlayerWidget : public TStackedChildWidget
{
    Q_OBJECT
public:
    // Makes the plug-in of a category in the stack, or null when the category has none (yet).
    using TPlugInFactory = std::function<TPlayItemWidget*(PlayerPluginCategory category, QStackedWidget* stack)>;

    // Null manager: the process-wide one; empty factory: the program's own plug-ins.
    explicit TPlayerWidget(QWidget* parent = nullptr, TPlayerManager* manager = nullptr,
                           TPlugInFactory factory = TPlugInFactory());
    ~TPlayerWidget() override;

    static TPlayItemWidget* DefaultPlugIn(PlayerPluginCategory category, QStackedWidget* stack);

    void Load(const QUrl& url) override;
    void Enter() override;
    void Leave() override;

    TPlayerStackedWidget* Stack() const { return m_stack; }
    TFileVersionWidget* VersionStrip() const { return m_versions; }
    QString Title() const;
    TPlayItemWidget* CurrentPlugIn() const { return m_current >= 0 ? m_plugIns.at(m_current).plugIn : nullptr; }
    bool IsExchangeTimerActive() const { return m_exchangeTimer.isActive(); }
    int ExchangeInterval() const { return m_exchangeTimer.interval(); }
    // The page's words on an item that failed; hidden while there are none.
    QLabel* Notice() const { return m_notice; }

signals:
    void SigWidgetChanged();
    void SigFullScreen();
    void SigPlayerFinish();

public slots:
    void OnChanageWidget();
    void OnPlay(QString url, PlayerPluginCategory Etype);
    void OnPlayFormat(QString url, QString format, qlonglong size = 0, QString zavFileName = QString(),
                      bool bIsHotArea = false, THotAreaPageNode HotAreaPageNode = THotAreaPageNode(),
                      QString zavcode = QString());
    void OnPlayFormats(QList<TPlayerInfo> lstInfo);
    void OnAutoExchangePlayObject();
    void OnSetInfo(QList<TZavFileInfo> lisZavFile, TZavCode code);
    void OnCloseAll();
    void OnFullScreen();
    void OnNormalScreen();
    void OnFinish();
    void OnFailed(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowTitle(const QString& zavFileName);
    struct TPlugInEntry {
        TPlayItemWidget* plugIn = nullptr;
        QStringList formats;
        PlayerPluginCategory category = PPC_Audio;
    };

    QWidget* BuildTitleBar();
    QWidget* BuildVersionArea();
    void CreatePlugins(const TPlugInFactory& factory);
    void AddPlugin(TPlayItemWidget* plugIn, PlayerPluginCategory category);
    void ConnectManager();
    // The index of the first entry listing key, -1 when none does.
    int EntryForKey(const QString& key) const;
    // Plays one item on entry index and makes it the current entry.
    void PlayOn(int index, const TPlayerInfo& item);
    void LogFinish() const;
    void ShowNotice(const QString& text);

    TPlayerManager* m_manager = nullptr;
    QVector<TPlugInEntry> m_plugIns;
    TPlayerStackedWidget* m_stack = nullptr;
    int m_current = -1;
    QList<TPlayerInfo> m_playList;
    int m_nextIndex = 0;
    QTimer m_exchangeTimer;
    QLabel* m_title = nullptr;
    QLabel* m_notice = nullptr;
    // The container's base name the title stands for, and the candidates of the code last played:
    // the title shows a candidate's goods name where it is known.
    QString m_titleFile;
    QList<TZavFileInfo> m_candidates;
    TFileVersionWidget* m_versions = nullptr;
    QWidget* m_titleBar = nullptr;
    QWidget* m_versionArea = nullptr;
    QWidget* m_leftSpace = nullptr;
    QWidget* m_rightSpace = nullptr;
    QPushButton* m_switchButton = nullptr;
    int m_fullScreen = 0;
    int m_stackIndex = 0;
};
