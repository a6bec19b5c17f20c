/*
 * Builds the About section as a single column of rows and turns its clicks into actions. The
 * constructor must create the column layout first, since AddRow and AddUpgradeTips fetch it again
 * through layout(), and it connects the three clickable widgets last. A click on the web site goes
 * out to the desktop, while feedback and licence clicks are only announced through the shared
 * TSignalBridgeManager.
 */
#include "ui/TSettingAboutWidget.h"

#include "app/AppVersion.h"
#include "app/TSignalBridgeManager.h"
#include "platform/DesktopOpen.h"
#include "ui/TLinkRules.h"
#include "widgets/TClickableLabel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
QLabel* NewLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("CommonLabel"));
    return label;
}

// Decodes the build value as UTF-8, so characters outside ASCII survive; the version string goes
// through QLatin1String instead.
QString MakerValue(const char* value)
{
    return QString::fromUtf8(value);
}
} // namespace

TSettingAboutWidget::TSettingAboutWidget(QWidget* parent) : TQssWidget(parent)
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 15, 0, 30);
    main->setSpacing(15);
    auto* title = new QLabel(tr("About"), this);
    title->setObjectName(QStringLiteral("CommonTitleLabel"));
    main->addWidget(title);
    main->addSpacing(5);

    // Created ahead of the version row because AddRow takes it as the extra widget to the right of
    // the value.
    m_feedback = new QPushButton(tr("Feedback"), this);
    m_feedback->setObjectName(QStringLiteral("CommonButton"));
    m_feedback->setFixedSize(80, 30);
    AddRow(tr("Current Version : "), NewLabel(QLatin1String(kTaveloVersion), this), m_feedback);
    AddRow(tr("Company : "), NewLabel(tr(TAVELO_MAKER_COMPANY), this));
    m_website = new TClickableLabel(true, this);
    m_website->setObjectName(QStringLiteral("HyperlinkLabel"));
    m_website->setText(MakerValue(TAVELO_MAKER_WEBSITE));
    AddRow(tr("Website : "), m_website);
    AddRow(tr("Email : "), NewLabel(MakerValue(TAVELO_MAKER_EMAIL), this));
    m_license = new TClickableLabel(true, this);
    m_license->setObjectName(QStringLiteral("HyperlinkLabel"));
    m_license->setText(tr("Software License Agreement for Tavelo Suite"));
    main->addWidget(m_license);
    AddUpgradeTips();

    connect(m_website, &TClickableLabel::Clicked, this, &TSettingAboutWidget::OnWebsiteClicked);
    connect(m_feedback, &QPushButton::clicked, this, &TSettingAboutWidget::OnFeedbackClicked);
    connect(m_license, &TClickableLabel::Clicked, this, &TSettingAboutWidget::OnLicenseClicked);
}

// Needs a QVBoxLayout on this widget, because the cast is unchecked. The row has no owner until
// addLayout hands it to the column. A null extra adds neither the gap of 20 nor a widget.
void TSettingAboutWidget::AddRow(const QString& title, QWidget* value, QWidget* extra)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(NewLabel(title, this));
    row->addWidget(value);
    if (extra) {
        row->addSpacing(20);
        row->addWidget(extra);
    }
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

void TSettingAboutWidget::AddUpgradeTips()
{
    auto* main = static_cast<QVBoxLayout*>(layout());
    main->addWidget(NewLabel(tr("Tips for Upgrade:"), this));
    // The negative spacer takes back 10 of the column's 15 pixels of spacing, which pulls the text
    // up to its caption.
    main->addSpacing(-10);
    auto* tips = new QTextEdit(this);
    tips->setObjectName(QStringLiteral("GrayTextEditNoFrame"));
    tips->setReadOnly(true);
    // The default document margin would set the text in from the left edge of the labels.
    tips->document()->setDocumentMargin(0);
    tips->setFixedWidth(630);
    tips->setPlainText(QStringLiteral("       ")
                       + tr("If there is an upgrade reminder for Tavelo Suite, you can choose to upgrade. If you "
                            "click Install, the old version will be uninstalled while you install the new one, "
                            "please remember not to interrupt while installing, if interrupted accidently, please "
                            "uninstall the software first, and then try to reinstall it."));
    main->addWidget(tips);
}

// Parses the build value again instead of reading the label, and stops before any opener is
// started when the link rules refuse the address.
void TSettingAboutWidget::OnWebsiteClicked()
{
    const QUrl site(MakerValue(TAVELO_MAKER_WEBSITE));
    if (!TLinkRules::IsWebAddress(site)) {
        qInfo() << "TSettingAboutWidget::OnWebsiteClicked"
                << "no web site address configured";
        return;
    }
    // The fully encoded form is plain ASCII, so the conversion to std::string loses nothing.
    const QString text = site.toString(QUrl::FullyEncoded);
    if (!platform::OpenWithDesktop(text.toStdString()))
        qWarning() << "TSettingAboutWidget::OnWebsiteClicked"
                   << "no desktop opener could be started for" << text;
}

// Qt signals are public, so this widget can emit the bridge's signal itself; what happens next is
// up to the connected receivers.
void TSettingAboutWidget::OnFeedbackClicked()
{
    emit TSignalBridgeManager::Instance()->GoToUrl(QUrl(QStringLiteral("tavelo://feedback")));
}

void TSettingAboutWidget::OnLicenseClicked()
{
    emit TSignalBridgeManager::Instance()->GoToUrl(QUrl(QStringLiteral("tavelo://license")));
}
