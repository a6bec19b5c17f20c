#pragma once

#include "library/ELoginStatus.h"
#include "library/TUserInfo.h"
#include "library/TUsersFile.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

// Who is logged in: the remembered users (users.data, read once at construction), the current
// user, the login status and the one-shot manual-login flag. It sends nothing itself. GUI thread
// only; it never locks its own mutex, since its callers hold it around a snapshot of status and
// user.
class TLoginManager : public QObject
{
    Q_OBJECT
public:
    static TLoginManager* Instance();
    static void Shutdown();
    ~TLoginManager() override;

    QMutex* GetMutex() { return &m_mutex; }
    ELoginStatus GetLoginStatus() const { return m_loginStatus; }
    // Emits LoginStatusChanged also when the value is unchanged.
    void SetLoginStatus(ELoginStatus status);
    TUserInfo GetCurrentUser() const { return m_currentUser; }
    void SetCurrentUser(const TUserInfo& user);
    void SetUserId(const QString& userId);
    void SetAutoLogin(bool on);
    void SetManualLogin(bool on) { m_manualLogin = on; }
    bool TakeManualLogin();
    bool GetLastLoginUserInfo(TUserInfo* out) const;
    bool GetUserInfo(const QString& userName, TUserInfo* out) const;

signals:
    void LoginStatusChanged(ELoginStatus status);

private:
    TLoginManager();
    void SaveUsers();
    void SaveCurrentUser();

    QMutex m_mutex;
    TUsersFile m_file;
    TUsersFile::TContent m_remembered;
    ELoginStatus m_loginStatus = LoginNone;
    TUserInfo m_currentUser;
    bool m_manualLogin = false;
};
