/*
 * Takes a start-up link apart, checks each part and decodes the claims of its token into one
 * record. ParseProtocol clears the record, lets Refusal check and fill the link fields, and passes
 * the token to ParseToken, which decodes the payload and calls ReadClaims. If either step fails
 * the record is cleared again, so no half-read link remains. ParseToken can also run alone and
 * then leaves the link fields as they are.
 */
#include "libcoretools/TZAVTokenImpl.h"

#include "platform/qt/JsonNumber.h"

#include <QDebug>
#include <QHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrlQuery>
#include <limits>

namespace {
// The program's own cap on a start-up link.
constexpr int kMaxLinkChars = 64 * 1024;

// The cache is keyed by the pointer, not by the text behind it, so pattern must be a string
// literal or something else that lives and stays unchanged as long as the thread.
bool Matches(const char* pattern, const QString& text)
{
    // Compiled once per pattern and thread.
    thread_local QHash<const char*, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.insert(pattern, QRegularExpression(QLatin1String(pattern)));
    return it->match(text).hasMatch();
}

bool HasControl(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Labels of 1 to 63 characters (one, up to 61, one) joined by dots, with no hyphen at either end
// of a label: "a-b" passes, "-a" does not.
bool IsHostName(const QString& host)
{
    if (host.size() > 253)
        return false;
    return Matches(
        "^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$",
        host);
}

// Accepts a bracketed IPv6 literal, a four-part IPv4 literal or a host name. The four-part pattern
// is needed beside QHostAddress, which also takes shortened forms: "1.2" is refused here.
bool IsHost(const QString& host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        const QHostAddress address(host.mid(1, host.size() - 2));
        return address.protocol() == QAbstractSocket::IPv6Protocol;
    }
    // Names made only of digits and dots are IPv4 literals and must be valid ones.
    if (Matches("^[0-9.]+$", host))
        return QHostAddress(host).protocol() == QAbstractSocket::IPv4Protocol
               && Matches("^(\\d{1,3}\\.){3}\\d{1,3}$", host);
    return IsHostName(host);
}

bool IsPort(const QString& port)
{
    if (!Matches("^[0-9]{1,5}$", port))
        return false;
    // At most five digits got this far, so toInt cannot overflow. "0" and "70000" fit the pattern
    // and fail the range.
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

// A JSON number or numeric text within int; anything else is 0.
int IntClaim(const QJsonValue& value, bool textAllowed)
{
    if (value.isString() && textAllowed) {
        bool ok = false;
        // "42" gives 42; "42a" leaves ok false and gives 0, the same as a real zero.
        const int number = value.toString().toInt(&ok);
        return ok ? number : 0;
    }
    int number = 0;
    return platform::JsonInteger(value, &number) ? number : 0;
}

QString Between(const QString& text, const QString& mark)
{
    const int first = text.indexOf(mark);
    if (first < 0)
        return QString();
    const int start = first + mark.size();
    const int second = text.indexOf(mark, start);
    return second < 0 ? text.mid(start) : text.mid(start, second - start);
}
} // namespace

TZAVTokenImpl& TZAVTokenImpl::Instance()
{
    static TZAVTokenImpl instance;
    return instance;
}

// Reset clears everything, so the link fields are carried around it. A link field added to the
// class must be saved and restored here too, or ResetToken would lose it.
void TZAVTokenImpl::ResetToken()
{
    const QString ip = serverIp;
    const QString port = serverPort;
    const QString addr = serverAddr;
    const QString scheme = protocol;
    const QString method = webMethod;
    Reset();
    serverIp = ip;
    serverPort = port;
    serverAddr = addr;
    protocol = scheme;
    webMethod = method;
    userId = -1;
    issuedAt = -1;
}

QString TZAVTokenImpl::Refusal(const QString& link)
{
    if (link.size() < 2)
        return QStringLiteral("param is invalid, it is not incomplete.");
    if (link.size() > kMaxLinkChars)
        return QStringLiteral("link is too long");
    if (HasControl(link))
        return QStringLiteral("link holds a control character");
    const int slashes = link.indexOf(QStringLiteral("//"));
    protocol = slashes < 0 ? link : link.left(slashes);
    if (!Matches("^[A-Za-z][A-Za-z0-9+.-]*:?$", protocol))
        return QStringLiteral("protocol is not a scheme");
    webMethod = Between(link.section(QLatin1Char('?'), 0, 0), QStringLiteral("//"));
    if (!webMethod.isEmpty()
        && (!Matches("^[A-Za-z0-9._-]+$", webMethod) || webMethod == QLatin1String(".")
            || webMethod == QLatin1String("..")))
        return QStringLiteral("web method is not a plain name");
    const QUrlQuery query(Between(link, QStringLiteral("?")));
    serverIp = query.queryItemValue(QStringLiteral("ip"));
    serverPort = query.queryItemValue(QStringLiteral("port"));
    token = query.queryItemValue(QStringLiteral("token"));
    const bool webIp = serverIp.startsWith(QLatin1String("https://"));
    const QString host = webIp ? serverIp.mid(8) : serverIp;
    if (!serverIp.isEmpty() && !IsHost(host))
        return QStringLiteral("ip is not a host");
    if (!serverPort.isEmpty() && !IsPort(serverPort))
        return QStringLiteral("port is not a port number");
    if (!webIp && !serverIp.isEmpty() && !serverPort.isEmpty())
        serverAddr = QStringLiteral("https://") + serverIp + QLatin1Char(':') + serverPort;
    return QString();
}

bool TZAVTokenImpl::ParseProtocol(const QString& link)
{
    Reset();
    const QString refusal = Refusal(link);
    if (!refusal.isEmpty()) {
        Reset();
        // The query may carry the token: it is never logged.
        qCritical().noquote() << "TZAVToken::ParseProtocol link refused:" << refusal;
        return false;
    }
    // A link without a token fails here: empty text has no second field and so no payload.
    if (!ParseToken(token)) {
        Reset();
        return false;
    }
    return true;
}

bool TZAVTokenImpl::ParseToken(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char('.'));
    // Of "header.payload.signature" only the middle field is used; the signature is not looked at.
    const QByteArray payload = fields.size() > 1 ? fields.at(1).toLatin1() : QByteArray();
    QByteArray json = QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding);
    // fromJson fails when anything but white space follows the JSON value, so the text is cut at
    // the first zero byte.
    const int nul = json.indexOf('\0');
    if (nul >= 0)
        json.truncate(nul);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (payload.isEmpty() || document.isNull()) {
        qCritical() << "TZAVToken::ParseToken error: parser token error.";
        return false;
    }
    // Stored only once the payload has parsed. From ParseProtocol, text is this same member, and
    // the assignment then changes nothing.
    token = text;
    ReadClaims(document.object());
    return true;
}

void TZAVTokenImpl::ReadClaims(const QJsonObject& claims)
{
    // A claim that is missing or is not a string gives empty text, which also replaces the value
    // of an earlier token.
    auto text = [&claims](const char* key) { return claims.value(QLatin1String(key)).toString(); };
    userId = IntClaim(claims.value(QStringLiteral("uid")), true);
    userName = text("aud");
    realName = text("name");
    permissions = claims.value(QStringLiteral("permissions")).toObject();
    publisherId = text("unificationId");
    publisherName = text("publisherName");
    actionType = text("sub");
    issuedAt = IntClaim(claims.value(QStringLiteral("iat")), false);
    issuer = text("iss");
    tokenId = text("jti");
    portraitsUrl = text("portraitsUrl");
}
