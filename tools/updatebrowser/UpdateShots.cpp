// The program update's dialogs, driven through the real update check against the stand-in's
// version service: the offer, the progress dialog at 0 % (the file held) and at 42 % (the file
// stalls after 420 of its 1,000 bytes), the retry question after the stall times out, the
// install question and the message that no launcher is set; then the forced offer.
#include "libcoretools/TZAVDir.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/TDialogDriver.h"
#include "tools/updatebrowser/ShotGroups.h"
#include "tools/updatebrowser/TShotContext.h"
#include "ui/TUpdateDialog.h"
#include "ui/TVersionUpdateWidget.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

namespace {
const char kFile[] = "Tavelo_update.bin";
const int kSize = 1000;

QJsonObject Release(TFakeServices& fake, const QString& policy)
{
    const QByteArray bytes = TFakeServices::FileContent(kSize, 3);
    const QJsonObject data{{QStringLiteral("versionNum"), QStringLiteral("9.0.0.1")},
                           {QStringLiteral("updatePolicy"), policy},
                           {QStringLiteral("fileName"), QString::fromLatin1(kFile)},
                           {QStringLiteral("filePath"),
                            QString(fake.BaseUrl(QStringLiteral("files")) + QLatin1Char('/') + QLatin1String(kFile))},
                           {QStringLiteral("fileMd5"),
                            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())}};
    const QJsonObject reply{{QStringLiteral("returnCode"), QStringLiteral("00000000")}, {QStringLiteral("data"), data}};
    return QJsonObject{{QStringLiteral("check"), QJsonObject{{QStringLiteral("Tavelo_client_win"), reply}}}};
}

void ServeFile(TFakeServices& fake, const QJsonObject& modes)
{
    fake.AddFile({{QStringLiteral("name"), QString::fromLatin1(kFile)},
                  {QStringLiteral("size"), kSize},
                  {QStringLiteral("seed"), 3},
                  {QStringLiteral("modes"), modes}});
}

// A frame of its own, so that the closes of these runs leave the main window alone.
void RunCheck(TShotContext& context, TDialogDriver& driver)
{
    QWidget host;
    host.setGeometry(200, 150, 800, 500);
    new TVersionUpdateWidget(&host);
    TVersionUpdateWidget::ResetFirstShow();
    host.show();
    if (!driver.WaitDone(60000))
        context.Fail(QStringLiteral("update shots: ") + driver.Failure());
}

void ExpectQuestion(TShotContext& context, TDialogDriver& driver, const char* shot, const QString& answer)
{
    driver.Expect(QStringLiteral("UpdateQuestion"), [&context, shot, answer](TDialogDriver& d) {
        context.Save(d.Dialog(), QLatin1String(shot));
        if (answer.isEmpty())
            d.Close();
        else
            d.Click(QString(), answer);
    });
}

void OptionalRun(TShotContext& context)
{
    TFakeServices& fake = context.Fake();
    QDir(TZAVDir::GetDirVersion()).removeRecursively();
    QDir().mkpath(TZAVDir::GetDirVersion());
    fake.SetVersions(Release(fake, QStringLiteral("0")));
    ServeFile(fake, {{QStringLiteral("stallAfter"), 420}, {QStringLiteral("stallTimes"), 1}});
    // Every answer is held, so that each progress dialog is still open when looked for on a loaded machine.
    fake.AddRule(QStringLiteral(R"({"path": "/files/%1", "delayMs": 1000})").arg(QLatin1String(kFile)).toUtf8());
    TDialogDriver driver;
    ExpectQuestion(context, driver, "update_question.png", QStringLiteral("Upgrade"));
    driver.Expect(QStringLiteral("UpdateDialog"), [&context](TDialogDriver& d) {
        context.Save(d.Dialog(), QStringLiteral("update_dialog_0.png"));
        auto* label = d.ChildAs<QLabel>(QStringLiteral("CommonBoldLabel"));
        if (d.WaitFor([label] { return label->text().contains(QLatin1String("(42%)")); }, QStringLiteral("42 %"),
                      15000))
            context.Save(d.Dialog(), QStringLiteral("update_dialog_42.png"));
        d.WaitClosed(15000);
    });
    ExpectQuestion(context, driver, "update_retry.png", QStringLiteral("Retry"));
    driver.Expect(
        QStringLiteral("UpdateDialog"), [](TDialogDriver& d) { d.WaitClosed(15000); }, 15000);
    ExpectQuestion(context, driver, "update_install.png", QStringLiteral("Install"));
    driver.Expect(
        QStringLiteral("TMessageDialog"),
        [&context](TDialogDriver& d) {
            context.Save(d.Dialog(), QStringLiteral("update_no_launcher.png"));
            d.Click(QString(), QStringLiteral("ok"));
        },
        15000);
    RunCheck(context, driver);
}

void ForcedOffer(TShotContext& context)
{
    context.Fake().SetVersions(Release(context.Fake(), QStringLiteral("1")));
    TDialogDriver driver;
    ExpectQuestion(context, driver, "update_question_forced.png", QString());
    RunCheck(context, driver);
}
} // namespace

void RenderUpdateShots(TShotContext& context)
{
    OptionalRun(context);
    ForcedOffer(context);
    // The main window's own check is over: later checks find nothing new.
    context.Fake().SetVersions(QJsonObject());
}
