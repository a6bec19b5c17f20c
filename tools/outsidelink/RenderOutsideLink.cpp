// Renders the questions asked before an outside link posts, gets or downloads with the user's
// account, on the program's style sheets:
//   render_outside_link --out DIR
// Every folder the program writes is a temporary one of its own.
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TScratchFolders.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "ui/TLinkActions.h"
#include "widgets/TMessageDialog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

int main(int argc, char* argv[])
{
    QTemporaryDir root;
    UseScratchFolders(root);
    QApplication app(argc, argv);
    const QString out = TRenderSetUp::OutDir(app, "render_outside_link");
    if (out.isEmpty())
        return 2;
    TRenderSetUp::LoadStyleSheets(app);
    THttpTestConfig::SetServerValue(QStringLiteral("url/taveloserver"), QStringLiteral("https://api.shop.example/own"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), QStringLiteral("https%3A%2F%2Fapi.shop.example%2Fown%2Fcart%2Fadd"));
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("json"));
    QUrl post(QStringLiteral("tavelo://httppost"));
    post.setQuery(query);
    const struct {
        const char* file;
        QString host;
        QUrl link;
    } shots[] = {
        {"outside_httppost.png", QStringLiteral("httppost"), post},
        {"outside_download.png", QStringLiteral("download"), QUrl(QStringLiteral("tavelo://download?goodsId=1234"))}};
    int failures = 0;
    for (const auto& shot : shots) {
        const QString question = TLinkActions::OutsideQuestion(shot.host, shot.link);
        if (question.isEmpty()) {
            ++failures;
            continue;
        }
        const auto dialog = TLinkActions::OutsideDialog(question, nullptr);
        dialog->show();
        failures += TRenderSetUp::Save(dialog.get(), out + QLatin1Char('/') + QLatin1String(shot.file)) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
