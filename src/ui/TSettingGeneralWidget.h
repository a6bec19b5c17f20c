#pragma once

#include "library/ELoginStatus.h"
#include "widgets/TQssWidget.h"

#include <QTimer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The General section of the settings page: auto login of the current account, the start on pen
// insertion (the device monitor's autorun entry), the login prompt, the language and the download
// folder. While the section shows, a timer sets the autorun box to the real state of the entry
// and the monitor, so a refused elevation undoes the user's click at the next tick.
class TSettingGeneralWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TSettingGeneralWidget(QWidget* parent = nullptr);

    QCheckBox* AutoLoginBox() const { return m_autoLogin; }
    QCheckBox* AutoRunBox() const { return m_autoRun; }
    QCheckBox* LoginPromptBox() const { return m_loginPrompt; }
    QComboBox* LanguageBox() const { return m_language; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QPushButton* BrowseButton() const { return m_browse; }
    const QTimer& MonitorTimer() const { return m_timer; }

public slots:
    void OnAutoLoginChanged(int state);
    void OnAutoRunWhenDeviceConnectChanged(int state);
    void OnAutoShowLoginChanged(int state);
    void OnLoginStatusChanged(ELoginStatus status);
    void OnLanguageChanged(int index);
    void OnCheckDeviceMonitor();
    void OnDownloadDirBrowserClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCheckBox* AddBox(const QString& text);
    void AddLanguageRow();
    void AddFolderRows();
    void FillLanguages();

    QCheckBox* m_autoLogin = nullptr;
    QCheckBox* m_autoRun = nullptr;
    QCheckBox* m_loginPrompt = nullptr;
    QComboBox* m_language = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QTimer m_timer;
};
