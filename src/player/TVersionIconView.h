#pragma once

#include "content/records/TZavFileInfo.h"
#include "widgets/TQssWidget.h"

class QLabel;

// One card of the version strip: cover, logo, title, publisher, version and whether the version
// is on this computer; the default mark on the version played first. A click on a shop-only
// version opens its goods page, on a local one it is reported to the strip.
class TVersionIconView : public TQssWidget
{
    Q_OBJECT
public:
    explicit TVersionIconView(QWidget* parent = nullptr);

    void SetItem(const TZavFileInfo& item, int index);
    void HideItem();

    bool HasItem() const { return m_hasItem; }
    int Index() const { return m_index; }
    TZavFileInfo Item() const { return m_item; }
    QLabel* CoverLabel() const { return m_cover; }
    QLabel* TitleLabel() const { return m_title; }
    QLabel* PublisherLabel() const { return m_publisher; }
    QLabel* VersionLabel() const { return m_version; }
    QLabel* StateLabel() const { return m_state; }
    QLabel* DefaultLabel() const { return m_default; }
    QLabel* LogoLabel() const { return m_logo; }

signals:
    void SigClicked(int index);

public slots:
    void OnDownloadFinished(QString url);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ShowDefaultMark();
    void ShowTexts();
    void SetCover(const QString& path);

    TZavFileInfo m_item;
    bool m_hasItem = false;
    int m_index = -1;
    QLabel* m_cover = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_publisher = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_default = nullptr;
};
