#pragma once

#include <QNetworkAccessManager>
#include <QObject>

namespace libplayer {

template <typename T> class TProcessInstance;
class TNetworkCookieJar;

// libplayer's process-wide access manager and the cookie store that every download manager of
// the library uses without owning it (the store stays with this object). GUI thread.
class THttpCommon : public QObject
{
    Q_OBJECT
public:
    static THttpCommon* Instance();

    QNetworkAccessManager* GetNetworkAccessManager() { return &m_manager; }

private:
    friend class TProcessInstance<THttpCommon>;
    THttpCommon();

    QNetworkAccessManager m_manager;
};

} // namespace libplayer
