#pragma once

#include "content/MediaServerLibrary.h"
#include "content/records/TLocalGoodsInfo.h"
#include "player/TPlayerManager.h"
#include "player/TPlayerWidget.h"

#include <QMetaObject>
#include <QUrl>

#include <memory>

// The road from a printed code in one process: the real player manager over one ".zozu" goods
// file and the given libmediavault, and the player page with the given plug-ins, which the page
// loads when a play list is sent, as the main window's page host does (that answers the manager).
class TPlayerRoad
{
public:
    TPlayerRoad(const QString& zozu, quint64 prefix, int version, MediaServerLibrary* library,
                TPlayerWidget::TPlugInFactory plugIns)
    {
        TLocalGoodsInfo goods;
        goods.path = zozu;
        goods.fileType = 2;
        goods.prefixCode = QString::number(prefix);
        goods.version = version;
        TPlayerManager::TSettings settings;
        settings.candidates = [goods](const TZavCode&) { return QList<TLocalGoodsInfo>{goods}; };
        settings.library = library;
        settings.useDefaultLibrary = false;
        settings.pauseMs = 0;
        m_manager = std::make_unique<TPlayerManager>(std::move(settings));
        m_page = std::make_unique<TPlayerWidget>(nullptr, m_manager.get(), std::move(plugIns));
        TPlayerWidget* page = m_page.get();
        QObject::connect(m_manager.get(), &TPlayerManager::PlayStatusChanged, page, [page](EPlayStatus status) {
            if (status == PlayListSent)
                page->Load(QUrl(QStringLiteral("tavelo://player")));
        });
    }

    TPlayerManager& Manager() const { return *m_manager; }
    TPlayerWidget& Page() const { return *m_page; }

    // As the pen's code arrives: queued to the manager's thread.
    void Play(const TZavCode& code) const
    {
        QMetaObject::invokeMethod(m_manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, code));
    }

private:
    std::unique_ptr<TPlayerManager> m_manager;
    // Goes before the manager it listens to.
    std::unique_ptr<TPlayerWidget> m_page;
};
