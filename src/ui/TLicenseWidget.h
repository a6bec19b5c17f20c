#pragma once

#include "widgets/TStackedChildWidget.h"

class TTextBrowser;

// The page "license": the licence agreement in the interface language, or another document of
// the program's own resources that the link names.
class TLicenseWidget : public TStackedChildWidget
{
    Q_OBJECT
public:
    explicit TLicenseWidget(QWidget* parent = nullptr);

    // Stores no URL and emits no UrlChanged: the navigation highlight stays as it was.
    void Load(const QUrl& url) override;
    TTextBrowser* Browser() const { return m_browser; }

    // The agreement of a language code ("en" where there is none of its own).
    static QUrl AgreementFor(const QString& languageCode);

private:
    TTextBrowser* m_browser = nullptr;
};
