/*
 * Checks how a start link is split into protocol, method, server address and token claims, and
 * which links are refused. The parser keeps its result in static state, so init resets it before a
 * test and the getters then show what the last call left. ParseProtocol reads a whole link and
 * ParseToken a bare token; they differ on failure, since a refused link clears everything while a
 * refused token keeps the earlier one. Log messages are captured throughout, so that cleanup can
 * check that no token or phone number was logged.
 */
#include "libcoretools/TZAVToken.h"
#include "tests/libcoretools/TokenTestLinks.h"

#include <QUrl>
#include <QtTest>

namespace {
// Shared by Capture and the tests. init empties it, so a test sees just its own messages.
QStringList g_messages;

void Capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // The message isn't passed on to the previous handler, so the warnings of refused links stay
    // out of the test output.
    g_messages.append(message);
}

// The claim names differ from the getters: aud comes back as the user name, name as the real name,
// unificationId as the publisher ID and sub as the action type. The phone number is there for the
// log check in cleanup.
const QByteArray kClaims = R"({"uid": 7, "aud": "reader", "name": "Real Name", "permissions": {"a": 1},
    "unificationId": "p1", "publisherName": "Pub", "sub": "login", "iat": 1700000000, "iss": "iss",
    "jti": "j1", "portraitsUrl": "https://x/p.png", "phone": "13800000000", "mail": "a@b.example"})";
} // namespace

// The link and token parser: the kept behaviour and every refusal.
class TestZAVToken : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fullLink();
    void ipv6Address();
    void keptEdgeCases();
    void refusals_data();
    void refusals();

private:
    static void VerifyInitial();
    static QString Link(const QString& rest);

    QtMessageHandler m_previous = nullptr;
};

void TestZAVToken::init()
{
    TZAVToken::Reset();
    g_messages.clear();
    // Installed after the reset, and the old handler is kept so that cleanup can put it back.
    m_previous = qInstallMessageHandler(Capture);
}

void TestZAVToken::cleanup()
{
    qInstallMessageHandler(m_previous);
    // Across all cases no message holds a token or a claim's personal data.
    for (const QString& message : g_messages) {
        // Base64 writes an opening brace, a quote and a letter as "eyJ", which is how an encoded
        // JSON object such as kClaims begins.
        QVERIFY2(!message.contains(QLatin1String("eyJ")), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("13800000000")), qPrintable(message));
    }
}

QString TestZAVToken::Link(const QString& rest)
{
    return QStringLiteral("tavelo://") + rest;
}

// Expects the state after Reset, where user ID and issue time are 0 and not the -1 that ResetToken
// gives. A failing check returns from this helper alone, so the calling test runs on.
void TestZAVToken::VerifyInitial()
{
    QVERIFY(TZAVToken::GetServerIP().isEmpty());
    QVERIFY(TZAVToken::GetServerPort().isEmpty());
    QVERIFY(TZAVToken::GetToken().isEmpty());
    QVERIFY(TZAVToken::GetServerAddr().isEmpty());
    QVERIFY(TZAVToken::GetProtocol().isEmpty());
    QVERIFY(TZAVToken::GetWebMethod().isEmpty());
    QCOMPARE(TZAVToken::GetUserID(), 0);
    QCOMPARE(TZAVToken::GetIAT(), 0);
    QVERIFY(TZAVToken::GetUserNameW().isEmpty());
    QVERIFY(TZAVToken::GetPermission().isEmpty());
    QVERIFY(TZAVToken::GetPortraitsUrl().isEmpty());
}

void TestZAVToken::fullLink()
{
    const QString token = TokenWithClaims(kClaims);
    QVERIFY(TZAVToken::ParseProtocol(Link(QStringLiteral("login?ip=host.example&port=8443&token=") + token)));
    // The protocol keeps its colon but loses the slashes.
    QCOMPARE(TZAVToken::GetProtocol(), QStringLiteral("tavelo:"));
    QCOMPARE(TZAVToken::GetWebMethod(), QStringLiteral("login"));
    QCOMPARE(TZAVToken::GetServerAddr(), QStringLiteral("https://host.example:8443"));
    QCOMPARE(TZAVToken::GetToken(), token);
    QCOMPARE(TZAVToken::GetUserID(), 7);
    QCOMPARE(TZAVToken::GetUserNameW(), QStringLiteral("reader"));
    QCOMPARE(TZAVToken::GetRealName(), QStringLiteral("Real Name"));
    QCOMPARE(TZAVToken::GetPermission().value(QLatin1String("a")).toInt(), 1);
    QCOMPARE(TZAVToken::GetPublisherID(), QStringLiteral("p1"));
    QCOMPARE(TZAVToken::GetPublisherName(), QStringLiteral("Pub"));
    QCOMPARE(TZAVToken::GetActionType(), QStringLiteral("login"));
    QCOMPARE(TZAVToken::GetIAT(), 1700000000);
    QCOMPARE(TZAVToken::GetISS(), QStringLiteral("iss"));
    QCOMPARE(TZAVToken::GetJTI(), QStringLiteral("j1"));
    QCOMPARE(TZAVToken::GetPortraitsUrl(), QStringLiteral("https://x/p.png"));
}

void TestZAVToken::ipv6Address()
{
    QVERIFY(TZAVToken::ParseProtocol(Link(QStringLiteral("login?ip=[::1]&port=8443&token=") + TokenWithClaims("{}"))));
    // The brackets stay in the address, since without them the port couldn't be told from the last
    // group of the IPv6 address.
    QCOMPARE(TZAVToken::GetServerAddr(), QStringLiteral("https://[::1]:8443"));
}

void TestZAVToken::keptEdgeCases()
{
    // A host that carries a scheme is accepted and kept as it came, but no server address is built
    // from it.
    QVERIFY(TZAVToken::ParseProtocol(Link(QStringLiteral("m?ip=https://x&port=1&token=") + TokenWithClaims("{}"))));
    QVERIFY(TZAVToken::GetServerAddr().isEmpty());
    QCOMPARE(TZAVToken::GetServerIP(), QStringLiteral("https://x"));

    // An empty claims object is a valid token; the missing uid reads as 0 and the missing name as
    // empty.
    QVERIFY(TZAVToken::ParseToken(TokenWithClaims("{}")));
    QCOMPARE(TZAVToken::GetUserID(), 0);
    QVERIFY(TZAVToken::GetUserNameW().isEmpty());
    // A uid may come as text, so "42" gives 42, but an iat given as text counts as 0.
    QVERIFY(TZAVToken::ParseToken(TokenWithClaims(R"({"uid": "42", "iat": "1700000000"})")));
    QCOMPARE(TZAVToken::GetUserID(), 42);
    QCOMPARE(TZAVToken::GetIAT(), 0);
    // Both numbers are far outside the integer range and must give 0, not a wrapped or undefined
    // conversion.
    QVERIFY(TZAVToken::ParseToken(TokenWithClaims(R"({"uid": 1e300, "iat": -1e300})")));
    QCOMPARE(TZAVToken::GetUserID(), 0);
    QCOMPARE(TZAVToken::GetIAT(), 0);
    QVERIFY(!TZAVToken::ParseToken(QStringLiteral("no-dots")));
    // The refused text didn't replace the token accepted before it.
    QCOMPARE(TZAVToken::GetToken(), TokenWithClaims(R"({"uid": 1e300, "iat": -1e300})"));

    // ResetToken clears the token part with -1 as its mark and leaves the server fields alone;
    // Reset clears both and goes back to 0.
    TZAVToken::ResetToken();
    QCOMPARE(TZAVToken::GetUserID(), -1);
    QCOMPARE(TZAVToken::GetIAT(), -1);
    QCOMPARE(TZAVToken::GetServerIP(), QStringLiteral("https://x"));
    TZAVToken::Reset();
    QCOMPARE(TZAVToken::GetUserID(), 0);
    QCOMPARE(TZAVToken::GetIAT(), 0);
}

void TestZAVToken::refusals_data()
{
    QTest::addColumn<QString>("link");
    const QString token = QStringLiteral("&token=") + TokenWithClaims(kClaims);
    QTest::newRow("one character") << QStringLiteral("t");
    QTest::newRow("70000 bytes") << Link(QStringLiteral("m?ip=a.example&port=1") + token
                                         + QString(70000, QLatin1Char('a')));
    QTest::newRow("NUL") << Link(QStringLiteral("m?ip=a.example") + QChar(0) + token);
    QTest::newRow("CR") << Link(QStringLiteral("m\r?ip=a.example") + token);
    QTest::newRow("LF") << Link(QStringLiteral("m?ip=a.example\n") + token);
    // A URI scheme has to begin with a letter.
    QTest::newRow("protocol not a scheme") << QStringLiteral("1x://m?") + token;
    QTest::newRow("protocol with space") << QStringLiteral("a b://m?") + token;
    QTest::newRow("method ../x") << Link(QStringLiteral("../x?port=1") + token);
    QTest::newRow("method a/b") << Link(QStringLiteral("a/b?port=1") + token);
    QTest::newRow("method ..") << Link(QStringLiteral("..?port=1") + token);
    QTest::newRow("ip with user") << Link(QStringLiteral("m?ip=good.example@evil.example&port=1") + token);
    QTest::newRow("ip with path") << Link(QStringLiteral("m?ip=evil.example/x&port=1") + token);
    QTest::newRow("ip with port") << Link(QStringLiteral("m?ip=1.2.3.4:99&port=1") + token);
    // The last group, 400, is above the 255 that one byte of an IPv4 address can hold.
    QTest::newRow("ip bad IPv4") << Link(QStringLiteral("m?ip=1.2.3.400&port=1") + token);
    // Ports run from 1 to 65535, so this row and the next lie just outside the two ends.
    QTest::newRow("port 0") << Link(QStringLiteral("m?ip=a.example&port=0") + token);
    QTest::newRow("port 65536") << Link(QStringLiteral("m?ip=a.example&port=65536") + token);
    // "%20" is an escaped blank, so the port reads as " 443" once decoded.
    QTest::newRow("port blank") << Link(QStringLiteral("m?ip=a.example&port=%20443") + token);
    QTest::newRow("no token") << Link(QStringLiteral("m?ip=a.example&port=443"));
    QTest::newRow("no query") << QStringLiteral("abc");
}

void TestZAVToken::refusals()
{
    QFETCH(QString, link);
    // Fills the claims first, so that VerifyInitial proves the refusal cleared them and didn't
    // merely leave them unset.
    QVERIFY(TZAVToken::ParseToken(TokenWithClaims(kClaims)));
    QVERIFY(!TZAVToken::ParseProtocol(link));
    VerifyInitial();
    QVERIFY(!g_messages.isEmpty());
    // The message about a refusal must not quote the link's query.
    QVERIFY(!g_messages.last().contains(QLatin1String("ip=")));
}

QTEST_GUILESS_MAIN(TestZAVToken)
#include "TestZAVToken.moc"
