#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

class TFakeServices;

// server.ini of the test's own data root, pointed at the stand-in.
namespace THttpTestConfig {

QString ServerIniPath();
void SetServerValue(const QString& key, const QString& value);
// The six base addresses, the system identifier and the signing key of the stand-in.
void UseFakeServices(const TFakeServices& fake, const QString& systemId);
// Drops the stand-in's rules and records and points the six base addresses at it again, for a
// test function that starts from a clean server.
bool ResetFakeServices(TFakeServices& fake);
// Writes a file with the given permissions (default: owner read and write only).
bool WriteFile(const QString& path, const QByteArray& content,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);

} // namespace THttpTestConfig
