#pragma once

#include <QFrame>
#include <QRect>
#include <QString>
#include <QUrl>

class QLabel;
class QWidget;

// The frameless top-level window of the GUI. Built once on the GUI thread after the support
// library is set up; its close handling first tells the application "exiting", so a start that
// comes during shut-down waits for this instance instead of handing its link to it.
class TMainWindow : public QFrame
{
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

signals:
    void sgl_exit(QString strExitStatus);

public slots:
    // A link from the command line of a later start or from a page: shown and brought to the front.
    void OnUrlReceived(QUrl url);
    void OnShowMask(QRect exceptionRect);
    void OnHideMask();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BringToFront();

    QLabel* m_linkLabel = nullptr;
    QWidget* m_mask = nullptr;
    QRect m_maskException;
    bool m_exitAnnounced = false;
};
