#pragma once

#include "widgets/TQssWidget.h"

class QPushButton;
class TClickableLabel;

// The About section of the settings page: the version, the maker's company, web site and e-mail
// (values of the build; an empty one leaves its row empty), and links to the feedback and licence
// pages. The site opens in the desktop's browser, http(s) only.
class TSettingAboutWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TSettingAboutWidget(QWidget* parent = nullptr);

    QPushButton* FeedbackButton() const { return m_feedback; }
    TClickableLabel* WebsiteLabel() const { return m_website; }
    TClickableLabel* LicenseLabel() const { return m_license; }

public slots:
    void OnWebsiteClicked();
    void OnFeedbackClicked();
    void OnLicenseClicked();

private:
    void AddRow(const QString& title, QWidget* value, QWidget* extra = nullptr);
    void AddUpgradeTips();

    QPushButton* m_feedback = nullptr;
    TClickableLabel* m_website = nullptr;
    TClickableLabel* m_license = nullptr;
};
