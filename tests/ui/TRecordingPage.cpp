/*
 * Registers one page factory per name; each factory run adds to the caller's counter when given,
 * so that counter must outlive the host's factories.
 */
#include "tests/ui/TRecordingPage.h"

#include "ui/TCenterWidget.h"

void TRecordingPage::RegisterAll(TCenterWidget* host, int* made)
{
    for (const char* name : {"devicemgr", "downloadmgr", "feedback", "license", "player", "setting", "test", "url"}) {
        const QString pageName = QLatin1String(name);
        host->RegisterPage(pageName, [pageName, made](TCenterWidget*) {
            if (made)
                ++*made;
            return new TRecordingPage(pageName);
        });
    }
}
