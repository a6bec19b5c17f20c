/*
 * Feeds randomly damaged links and tokens to the parser and checks its result after each link.
 * Seeds gives valid starting points, Mutate damages them, and mutatedLinks passes them to
 * ParseProtocol and ParseToken, which share static state from one round to the next. An accepted
 * link must give a harmless method name and an address that HostAndPortMatch can rebuild, while a
 * refused one must leave the cleared record. The random generator has a fixed seed, so a failure
 * can be repeated.
 */
#include "libcoretools/TZAVToken.h"
#include "tests/libcoretools/TokenTestLinks.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QUrl>
#include <QtTest>

namespace {
// Drops the messages, since thousands of refused links would flood the output.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Seeds: valid links and tokens the mutations start from.
QStringList Seeds()
{
    const QString claims = TokenWithClaims(R"({"uid": 5, "aud": "u", "iat": 3, "permissions": {"x": [1, {"y": 2}]}})");
    return {QStringLiteral("tavelo://login?ip=host.example&port=8443&token=") + claims,
            QStringLiteral("tavelo://m?ip=[::1]&port=1&token=") + claims,
            QStringLiteral("x:?ip=1.2.3.4&token=") + claims,
            QStringLiteral("tavelo://login?ip=https://a.example&port=2&token=") + TokenWithClaims(R"({"uid": "9"})")};
}

QString Mutate(QString text, QRandomGenerator& random)
{
    const int kind = random.bounded(7);
    // A position inside the text, or 0 when an earlier cut left it empty, because bounded needs a
    // limit above 0.
    const int at = text.isEmpty() ? 0 : random.bounded(text.size());
    switch (kind) {
    case 0: // flip a character
        // Gives an ASCII character in half of the cases and one from U+2000 to U+207F in the other
        // half.
        if (!text.isEmpty())
            text[at] = QChar(static_cast<ushort>(random.bounded(0x80) ^ (random.bounded(2) ? 0 : 0x2000)));
        break;
    case 1: // cut
        text.truncate(at);
        break;
    case 2: // splice a piece of itself
        // The start may equal the length, which gives an empty piece and keeps the limit above 0
        // for empty text.
        text.insert(at, text.mid(random.bounded(text.size() + 1), random.bounded(40)));
        break;
    case 3: // percent escapes
        // A value below 16 gives one hex digit, so 10 becomes "%a", a broken escape. The fixed
        // tail holds an escaped slash, NUL, line feed, question mark and ampersand.
        text.insert(at,
                    QStringLiteral("%") + QString::number(random.bounded(256), 16) + QStringLiteral("%2F%00%0A%3F%26"));
        break;
    case 4: // huge numbers in the claims or the port
        // Has an effect just where this port is still intact; the second port added below works on
        // other links too.
        text.replace(QStringLiteral("port=8443"), QStringLiteral("port=99999999999999999999"));
        text.append(QStringLiteral("&port=") + QString::number(random.generate64()));
        return text + TokenWithClaims(R"({"uid": 1e309, "iat": 123456789012345678901234567890})");
    case 5: { // deep JSON
        // Up to 1999 nested arrays stand where the uid should be, to try the depth handling of the
        // JSON parser.
        const int depth = random.bounded(2000);
        const QByteArray deep = QByteArray("{\"uid\":") + QByteArray(depth, '[') + QByteArray(depth, ']') + '}';
        // Replaces everything from the chosen position on, so the deep token isn't followed by the
        // old rest.
        text.replace(at, text.size() - at, QStringLiteral("&token=") + TokenWithClaims(deep));
        break;
    }
    default: // delimiters
        text.insert(at, QStringLiteral("?//&=.").at(random.bounded(6)));
        break;
    }
    return text;
}

bool HostAndPortMatch()
{
    const QString address = TZAVToken::GetServerAddr();
    // No address is a valid outcome, as for the seed whose host already carries a scheme.
    if (address.isEmpty())
        return true;
    const QUrl url(address);
    const QString host = TZAVToken::GetServerIP();
    const bool literal = host.startsWith(QLatin1Char('['));
    // QUrl gives an IPv6 host without brackets, so "[::1]" is cut to "::1". Comparing as
    // QHostAddress makes two spellings of one address equal.
    const bool sameHost = literal ? QHostAddress(url.host()) == QHostAddress(host.mid(1, host.size() - 2))
                                  : url.host().compare(host, Qt::CaseInsensitive) == 0;
    return url.scheme() == QLatin1String("https") && sameHost && url.port() == TZAVToken::GetServerPort().toInt()
           && address == QStringLiteral("https://") + host + QLatin1Char(':') + TZAVToken::GetServerPort();
}
} // namespace

// Mutated links and tokens: every call returns; a refusal leaves the initial record; an accepted
// link gives a plain method and an address made only of its host and port.
class TestZAVTokenFuzz : public QObject
{
    Q_OBJECT

private slots:
    void mutatedLinks();
};

void TestZAVTokenFuzz::mutatedLinks()
{
    // A value that isn't a number reads as 0, so no round runs and the last check fails.
    const int runs = qEnvironmentVariableIsSet("TAVELO_TEST_TOKEN_FUZZ_RUNS")
                         ? qEnvironmentVariableIntValue("TAVELO_TEST_TOKEN_FUZZ_RUNS")
                         : 20000;
    QtMessageHandler previous = qInstallMessageHandler(Quiet);
    QRandomGenerator random(2026);
    const QStringList seeds = Seeds();
    int accepted = 0;
    for (int run = 0; run < runs; ++run) {
        QString link = seeds.at(run % seeds.size());
        // One to three mutations, as the upper bound is exclusive.
        for (int steps = random.bounded(1, 4); steps > 0; --steps)
            link = Mutate(link, random);
        if (TZAVToken::ParseProtocol(link)) {
            ++accepted;
            const QString method = TZAVToken::GetWebMethod();
            QVERIFY2(!method.contains(QLatin1Char('/')) && method != QLatin1String("..")
                         && method != QLatin1String("."),
                     qPrintable(link));
            QVERIFY2(HostAndPortMatch(), qPrintable(link));
        } else {
            // The round before may have filled these fields, so this also shows that a refusal
            // clears old values.
            QVERIFY2(TZAVToken::GetServerIP().isEmpty() && TZAVToken::GetToken().isEmpty()
                         && TZAVToken::GetProtocol().isEmpty() && TZAVToken::GetUserID() == 0
                         && TZAVToken::GetServerAddr().isEmpty() && TZAVToken::GetPermission().isEmpty(),
                     qPrintable(link));
        }
        // Tries the bare token after "token=". Its result may be either; the call just has to
        // return, and what it leaves behind is the starting state of the next link.
        TZAVToken::ParseToken(Mutate(seeds.at(run % seeds.size()).section(QStringLiteral("token="), 1), random));
    }
    qInstallMessageHandler(previous);
    // Without an accepted link the checks on method and address would never have run.
    QVERIFY(accepted > 0);
}

QTEST_GUILESS_MAIN(TestZAVTokenFuzz)
#include "TestZAVTokenFuzz.moc"
