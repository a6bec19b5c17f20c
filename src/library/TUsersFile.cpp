/*
 * Turns the list of remembered users into a Base64-wrapped JSON file and back. Load decodes the
 * file and passes each array entry to ReadUser, which unseals the stored password; Save walks the
 * same way in reverse, with SealedPassword deciding what is written for each user. The object
 * holds only the two paths, so each call works on the file as it is then. A password that cannot
 * be sealed or opened costs only that password: the user's entry and flags stay.
 */
#include "library/TUsersFile.h"

#include "platform/PrivateFiles.h"
#include "platform/UserDataProtection.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// 4194304 bytes; a larger file is treated like a missing one before any of it is read into memory.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

} // namespace

TUsersFile::TUsersFile(const QString& path, const QString& keyFile) : m_path(path), m_keyFile(keyFile) {}

TUsersFile::TContent TUsersFile::Load() const
{
    TContent content;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return content;
    // The strict decoding refuses any character outside the Base64 alphabet, so a trailing newline
    // has to be trimmed first or the whole file would count as malformed.
    const auto decoded = QByteArray::fromBase64Encoding(file.readAll().trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return content;
    const QJsonDocument doc = QJsonDocument::fromJson(decoded.decoded);
    const QJsonValue users = doc.object().value(QStringLiteral("users"));
    if (!doc.isObject() || !users.isArray())
        return content;
    content.lastLoginUserName = doc.object().value(QStringLiteral("lastLoginUserName")).toString();
    for (const QJsonValue& value : users.toArray()) {
        const TUserInfo user = ReadUser(value);
        // The key comes from the entry itself, so of two entries with the same name the later one
        // wins.
        content.users.insert(user.userName, user);
    }
    return content;
}

TUserInfo TUsersFile::ReadUser(const QJsonValue& value) const
{
    // An entry that is not an object reads as an empty one and gives a user without name or
    // password and with both flags off.
    const QJsonObject item = value.toObject();
    TUserInfo user;
    user.userName = item.value(QStringLiteral("userName")).toString();
    user.rememberPassword = item.value(QStringLiteral("rememberPassword")).toBool();
    user.autoLogin = item.value(QStringLiteral("autoLogin")).toBool();
    const QString stored = item.value(QStringLiteral("password")).toString();
    if (stored.isEmpty())
        return user;
    QByteArray plain;
    switch (platform::UnsealForUser(m_keyFile, stored, &plain)) {
    case platform::EUnseal::Opened:
        user.password = QString::fromUtf8(plain);
        break;
    case platform::EUnseal::NotSealed:
        // An older file's plain password; the next save seals it.
        user.password = stored;
        break;
    case platform::EUnseal::Failed:
        qWarning() << "TUsersFile::Load"
                   << "a remembered password does not open and is dropped";
        break;
    }
    // Overwrites the opened bytes before the buffer is released; user.password holds its own copy.
    plain.fill('\0');
    return user;
}

QString TUsersFile::SealedPassword(const TUserInfo& user) const
{
    // One flag is enough: with rememberPassword off and autoLogin on, the password is still
    // written. With both off the result is empty, and ReadUser then returns the user without
    // trying to unseal.
    if (user.password.isEmpty() || !(user.rememberPassword || user.autoLogin))
        return QString();
    QString sealed;
    if (!platform::SealForUser(m_keyFile, user.password.toUtf8(), &sealed)) {
        qWarning() << "TUsersFile::Save"
                   << "a password could not be sealed and is not remembered";
        return QString();
    }
    return sealed;
}

bool TUsersFile::Save(const TContent& content) const
{
    QJsonArray users;
    for (const TUserInfo& user : content.users) {
        QJsonObject item;
        item.insert(QStringLiteral("userName"), user.userName);
        item.insert(QStringLiteral("password"), SealedPassword(user));
        item.insert(QStringLiteral("rememberPassword"), user.rememberPassword);
        item.insert(QStringLiteral("autoLogin"), user.autoLogin);
        users.append(item);
    }
    QJsonObject root;
    root.insert(QStringLiteral("lastLoginUserName"), content.lastLoginUserName);
    root.insert(QStringLiteral("users"), users);
    // Base64 is plain ASCII, so the conversion to std::string below changes nothing.
    const QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Indented).toBase64();
    return platform::WritePrivateFile(QFile::encodeName(m_path).toStdString(), data.toStdString());
}
