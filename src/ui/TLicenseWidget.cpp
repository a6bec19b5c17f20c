/*
 * Shows an HTML document from the program's resources in a text browser. Load() prefers the
 * document named in the link's "url" value and falls back to the agreement that AgreementFor()
 * picks for the current language.
 */
#include "ui/TLicenseWidget.h"

#include "app/TCommonApp.h"
#include "widgets/TTextBrowser.h"

#include <QDebug>
#include <QFile>
#include <QScrollBar>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
const char* const kDocuments = "qrc:/html/";
}

TLicenseWidget::TLicenseWidget(QWidget* parent) : TStackedChildWidget(parent), m_browser(new TTextBrowser(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    m_browser->setObjectName(QStringLiteral("LicenseBrowser"));
    m_browser->horizontalScrollBar()->setObjectName(QStringLiteral("CommonScrollBar"));
    m_browser->verticalScrollBar()->setObjectName(QStringLiteral("CommonScrollBar"));
    // Links inside a document do not leave the program's resources either.
    m_browser->setOpenLinks(false);
    layout->addWidget(m_browser);
}

QUrl TLicenseWidget::AgreementFor(const QString& languageCode)
{
    const QString name = QStringLiteral("license_%1.htm").arg(languageCode);
    // QFile knows the resources as ":/html/", while the browser is given the "qrc:" form of the
    // same path.
    if (languageCode.isEmpty() || !QFile::exists(QStringLiteral(":/html/") + name))
        return QUrl(QLatin1String(kDocuments) + QStringLiteral("license_en.htm"));
    return QUrl(QLatin1String(kDocuments) + name);
}

void TLicenseWidget::Load(const QUrl& url)
{
    // Decoded twice: "%253A" becomes "%3A" and then ":". The tests below see the final text.
    const QString value = QUrl::fromPercentEncoding(
        QUrlQuery(url).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).toUtf8());
    if (!value.isEmpty()) {
        const QUrl document(value);
        // "qrc:/html/../x.htm" would pass the prefix test, hence the separate look for "..".
        if (document.scheme() == QLatin1String("qrc") && document.toString().startsWith(QLatin1String(kDocuments))
            && !document.path().contains(QLatin1String(".."))) {
            m_browser->setSource(document);
            return;
        }
        qInfo() << "TLicenseWidget::Load"
                << "refused: not a document of the program" << value;
    }
    // Reached without a value and after a refusal alike, so a refused link still shows the
    // agreement.
    QList<QPair<QString, QString>> table;
    QString code;
    TCommonApp::Instance()->GetLanguage(table, code);
    m_browser->setSource(AgreementFor(code));
}
