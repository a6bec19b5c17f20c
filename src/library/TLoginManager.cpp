/*
 * Keeps the current user and the remembered users in step, and saves the whole remembered set
 * after a change. The set is keyed by user name and also holds the name of the last login. A
 * current user without a user id is held in memory but never saved, so clearing it leaves the file
 * and the last login as they were. The status and the manual-login flag are not saved.
 */
#include "library/TLoginManager.h"

#include "app/TCommonApp.h"
#include "app/TInstanceHolder.h"

#include <QDir>

namespace {

TInstanceHolder<TLoginManager> g_instance;

QString UsersFilePath()
{
    return TCommonApp::Instance()->GetUsersDir() + QDir::separator() + QStringLiteral("users.data");
}

QString KeyFilePath()
{
    return TCommonApp::Instance()->GetConfigDir() + QStringLiteral("/users.key");
}

} // namespace

TLoginManager* TLoginManager::Instance()
{
    return g_instance.Get([] { return new TLoginManager(); });
}

void TLoginManager::Shutdown()
{
    g_instance.Reset();
}

TLoginManager::TLoginManager() : m_file(UsersFilePath(), KeyFilePath())
{
    // Registered by name so that the status can travel through queued connections.
    qRegisterMetaType<ELoginStatus>("ELoginStatus");
    m_remembered = m_file.Load();
}

TLoginManager::~TLoginManager() = default;

void TLoginManager::SetLoginStatus(ELoginStatus status)
{
    m_loginStatus = status;
    emit LoginStatusChanged(status);
}

void TLoginManager::SetCurrentUser(const TUserInfo& user)
{
    m_currentUser = user;
    SaveCurrentUser();
}

void TLoginManager::SetUserId(const QString& userId)
{
    m_currentUser.userId = userId;
    SaveCurrentUser();
}

void TLoginManager::SetAutoLogin(bool on)
{
    if (m_currentUser.userId.isEmpty())
        return;
    m_currentUser.autoLogin = on;
    // Changes an entry that exists and adds none for a user not yet remembered.
    const auto it = m_remembered.users.find(m_currentUser.userName);
    if (it != m_remembered.users.end())
        it->autoLogin = on;
    SaveUsers();
}

bool TLoginManager::TakeManualLogin()
{
    // Reading clears the flag, so a second call returns false until it is set again.
    const bool manual = m_manualLogin;
    m_manualLogin = false;
    return manual;
}

bool TLoginManager::GetLastLoginUserInfo(TUserInfo* out) const
{
    if (m_remembered.lastLoginUserName.isEmpty())
        return false;
    return GetUserInfo(m_remembered.lastLoginUserName, out);
}

bool TLoginManager::GetUserInfo(const QString& userName, TUserInfo* out) const
{
    const auto it = m_remembered.users.constFind(userName);
    // A null out gives false even for a remembered user; on false, out is untouched.
    if (it == m_remembered.users.constEnd() || !out)
        return false;
    *out = it.value();
    return true;
}

void TLoginManager::SaveUsers()
{
    m_file.Save(m_remembered);
}

void TLoginManager::SaveCurrentUser()
{
    if (m_currentUser.userId.isEmpty())
        return;
    m_remembered.lastLoginUserName = m_currentUser.userName;
    m_remembered.users.insert(m_currentUser.userName, m_currentUser);
    SaveUsers();
}
