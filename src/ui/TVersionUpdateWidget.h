#pragma once

#include <QWidget>

// The frame that holds the menu bar, the navigation column and the page host. On the first show
// of the run it runs the program's update check; until that check exists, it reports the check
// as finished at once, which starts the login.
class TVersionUpdateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TVersionUpdateWidget(QWidget* parent = nullptr);

signals:
    void UpdateCheckFinished();
    void _RealShowEvent();

public slots:
    void OnRealShowEvent();

protected:
    void showEvent(QShowEvent* event) override;
};
