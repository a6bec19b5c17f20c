#pragma once

#include "player/TTextMainFrame.h"
#include "player/TTextPager.h"
#include "player/TViewerSkin.h"

#include <QByteArray>
#include <QString>

class QAction;
class TTextControl;
class TTextViewUI;

// The text viewer: one plain-text document at a time, from a local file or downloaded bytes, in
// the view under its tool bar, styled by the packs of the program folder's "resources/ui".
class TTextViewerMainWindow : public TTextMainFrame
{
    Q_OBJECT
public:
    explicit TTextViewerMainWindow(QWidget* parent = nullptr, int pageSize = TTextPager::kDefaultPageSize,
                                   qint64 textCap = qint64(64) << 20);
    ~TTextViewerMainWindow() override;

    bool OpenText(const QString& path);
    bool OpenData(const QByteArray& data);
    bool LoadStyleSheet();
    bool RegisterResources();

    bool IsInTitleArea(int x, int y) override;
    void OnWindowStateChanged(bool maximized) override;

    TTextViewUI* View() const { return m_view; }
    TTextControl* Control() const { return m_control; }
    QAction* SearchAction() const { return m_searchAction; }

public slots:
    void OnShowNormal();
    void OnShowMaximized();
    void OnSetTitleName(QString titleName);
    void OnShowWindow();
    void OnCloseClean();

private slots:
    void OnTextCut();

private:
    void ConnectParts();

    TViewerSkin m_skin;
    TTextViewUI* m_view = nullptr;
    TTextControl* m_control = nullptr;
    QAction* m_searchAction = nullptr;
};
