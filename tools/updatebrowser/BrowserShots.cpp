// The browser page's shots: a fixture page with the loading animation over it, and the question
// before leaving a payment page. The pages come from a stand-in of their own with the tests'
// fixture pages.
#include "app/TSignalBridgeManager.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/TDialogDriver.h"
#include "tools/updatebrowser/ShotGroups.h"
#include "tools/updatebrowser/TShotContext.h"
#include "ui/TBrowserWidget.h"
#include "ui/TCenterWidget.h"
#include "ui/TMainWindow.h"
#include "web/TWebView.h"

#include <QSignalSpy>
#include <QTest>

namespace {
TBrowserWidget* OpenPage(TShotContext& context, const QString& url)
{
    TCenterWidget* host = context.Window().CenterWidget();
    TSignalBridgeManager::Instance()->OpenWebPage(url);
    auto* page = qobject_cast<TBrowserWidget*>(host->currentWidget());
    if (!page)
        return nullptr;
    // The link may have started the load already: wait for the view to show the page itself.
    const bool shown = QTest::qWaitFor([&] { return page->View()->Url().toString() == url && !page->IsLoading(); },
                                       20000);
    // Time for the page to paint after its load.
    QTest::qWait(500);
    return shown ? page : nullptr;
}
} // namespace

void RenderBrowserShots(TShotContext& context)
{
    TFakeServices pages;
    if (!pages.Start({false, QString(), QStringLiteral(TAVELO_BROWSER_PAGES)}))
        return context.Fail(QStringLiteral("browser shots: the page stand-in did not start"));
    TBrowserWidget* page = OpenPage(context, pages.BaseUrl(QStringLiteral("home")) + QStringLiteral("/a.html"));
    if (!page)
        return context.Fail(QStringLiteral("browser shots: the fixture page did not show"));
    page->ShowLoading(true);
    QTest::qWait(300);
    context.Save(&context.Window(), QStringLiteral("browser_loading.png"));
    page->ShowLoading(false);

    TDialogDriver driver;
    driver.Expect(QStringLiteral("TMessageDialog"), [&context](TDialogDriver& d) {
        context.Save(d.Dialog(), QStringLiteral("browser_leave_question.png"));
        d.Click(QStringLiteral("CommonBlueButton"), QStringLiteral("Continue"));
    });
    // Asked as the view asks when a navigation leaves the payment provider's pages.
    page->OnRequestLeavePay();
    if (!driver.WaitDone())
        context.Fail(QStringLiteral("browser shots: ") + driver.Failure());
}
