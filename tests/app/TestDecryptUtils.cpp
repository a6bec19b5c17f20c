#include "app/TDecryptUtils.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <openssl/evp.h>
#include <openssl/pem.h>

// Keys are made here with the openssl tool; none is kept in the source tree.
class TestDecryptUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signsWithEveryRsaKeyForm_data();
    void signsWithEveryRsaKeyForm();
    void refusesWhatIsNoUsableKey_data();
    void refusesWhatIsNoUsableKey();

private:
    QByteArray Openssl(std::initializer_list<const char*> args);
    QByteArray ReadFile(const QString& name) const;
    bool Verify(const QByteArray& data, const QString& signature) const;

    QTemporaryDir m_dir;
};

QByteArray TestDecryptUtils::Openssl(std::initializer_list<const char*> list)
{
    QStringList args;
    for (const char* arg : list)
        args << QString::fromLatin1(arg);
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), args);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qWarning() << "openssl" << args << process.readAllStandardError();
    return process.readAllStandardOutput();
}

QByteArray TestDecryptUtils::ReadFile(const QString& name) const
{
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestDecryptUtils::Verify(const QByteArray& data, const QString& signature) const
{
    const QByteArray pem = ReadFile(QStringLiteral("pub.pem"));
    BIO* bio = BIO_new_mem_buf(pem.constData(), pem.size());
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    const QByteArray sig = QByteArray::fromBase64(signature.toLatin1());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = key && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1
                    && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.constData()), sig.size(),
                                        reinterpret_cast<const unsigned char*>(data.constData()), data.size())
                           == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

void TestDecryptUtils::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", "pkcs8.pem"});
    Openssl({"pkey", "-in", "pkcs8.pem", "-pubout", "-out", "pub.pem"});
    Openssl({"pkey", "-in", "pkcs8.pem", "-traditional", "-out", "pkcs1.pem"});
    Openssl({"pkey", "-in", "pkcs8.pem", "-aes128", "-passout", "pass:secret", "-out", "encrypted.pem"});
    Openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out", "ec.pem"});
    QVERIFY(ReadFile(QStringLiteral("pkcs8.pem")).startsWith("-----BEGIN PRIVATE KEY-----"));
    QVERIFY(ReadFile(QStringLiteral("pkcs1.pem")).startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    QVERIFY(!ReadFile(QStringLiteral("ec.pem")).isEmpty());
}

void TestDecryptUtils::signsWithEveryRsaKeyForm_data()
{
    QTest::addColumn<QByteArray>("pem");
    const QByteArray pkcs8 = ReadFile(QStringLiteral("pkcs8.pem"));
    QByteArray relabelled = pkcs8;
    relabelled.replace("PRIVATE KEY-----", "RSA PRIVATE KEY-----");
    QTest::newRow("PKCS#8 body, PRIVATE KEY label") << pkcs8;
    QTest::newRow("PKCS#8 body, RSA PRIVATE KEY label") << relabelled;
    QTest::newRow("PKCS#1 body") << ReadFile(QStringLiteral("pkcs1.pem"));
}

void TestDecryptUtils::signsWithEveryRsaKeyForm()
{
    QFETCH(QByteArray, pem);
    const QByteArray data = QByteArrayLiteral("0123456789abcdef0123456789abcdef20241231235959");
    QString signature;
    QCOMPARE(TDecryptUtils::SHA1_Rsa_sign(pem, data, signature), 0);
    QCOMPARE(signature.size(), 172);
    QVERIFY(Verify(data, signature));
    QVERIFY(!Verify(data + '0', signature));
    // PKCS#1 v1.5 is deterministic: the same key and data give the same signature.
    QString again;
    QCOMPARE(TDecryptUtils::SHA1_Rsa_sign(pem, data, again), 0);
    QCOMPARE(again, signature);
}

void TestDecryptUtils::refusesWhatIsNoUsableKey_data()
{
    QTest::addColumn<QByteArray>("pem");
    QTest::addColumn<QString>("log");
    const QString noKey = QStringLiteral("TDecryptUtils::GetPrivateKey no private key in the key text");
    QTest::newRow("empty") << QByteArray() << noKey;
    QTest::newRow("garbage") << QByteArrayLiteral(
        "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n")
                             << noKey;
    QTest::newRow("public key only") << ReadFile(QStringLiteral("pub.pem")) << noKey;
    // Must fail at once, never wait for a password on a terminal.
    QTest::newRow("encrypted key") << ReadFile(QStringLiteral("encrypted.pem")) << noKey;
    QTest::newRow("not an RSA key") << ReadFile(QStringLiteral("ec.pem"))
                                    << QStringLiteral("TDecryptUtils::GetPrivateKey the key is not an RSA key");
}

void TestDecryptUtils::refusesWhatIsNoUsableKey()
{
    QFETCH(QByteArray, pem);
    QFETCH(QString, log);
    QString signature = QStringLiteral("unchanged");
    QTest::ignoreMessage(QtWarningMsg, qPrintable(log));
    QCOMPARE(TDecryptUtils::SHA1_Rsa_sign(pem, QByteArrayLiteral("data"), signature), -1);
    QCOMPARE(signature, QStringLiteral("unchanged"));
}

QTEST_APPLESS_MAIN(TestDecryptUtils)
#include "TestDecryptUtils.moc"
