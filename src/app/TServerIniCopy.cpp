/*
 * Starts a background copy of server.ini when the Config folder has none, and joins the thread on
 * destruction.
 */
#include "app/TServerIniCopy.h"

#include "app/TCommonApp.h"

#include <QFileInfo>
#include <QString>

TServerIniCopy::TServerIniCopy()
{
    const TCommonApp* store = TCommonApp::Instance();
    const QString dir = store->GetConfigDir();
    if (dir.isEmpty())
        return;
    const QString path = dir + QStringLiteral("/server.ini");
    if (QFileInfo::exists(path))
        return;
    // Both paths are captured by value, so the thread needs no locals of this constructor.
    m_thread = std::thread(
        [source = store->GetServerDefaultsFile(), path] { TCommonApp::CopyServerDefaults(source, path); });
}

TServerIniCopy::~TServerIniCopy()
{
    if (m_thread.joinable())
        m_thread.join();
}
