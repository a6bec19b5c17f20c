#pragma once

#include "widgets/TDialog.h"

class QLabel;
class QProgressBar;

// The modal progress dialog of the program's update download. It cannot be closed by the user
// (no close button, Escape does nothing); only the end of the download closes it.
class TUpdateDialog : public TDialog
{
    Q_OBJECT
public:
    explicit TUpdateDialog(QWidget* parent = nullptr);

public slots:
    void OnFinished(bool bSucc);
    void OnProgress(int nProgress);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* m_progress = nullptr;
    QLabel* m_label = nullptr;
    bool m_finished = false;
};
