#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The controls of one row of the downloading list: Start and Pause, the progress bar with the
// speed and the size, and Delete, shown by the state of the task the row holds. The three cells
// live in the table, which deletes them with their row.
class TDownloadingItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TDownloadingItemWidget(QWidget* parent = nullptr);

    QWidget* ControlCell();
    QWidget* ProgressCell();
    QWidget* DeleteCell();

    void SetGoodsId(const QString& goodsId) { m_goodsId = goodsId; }
    QString GetGoodsId() const { return m_goodsId; }
    int GetStatus() const { return m_status; }
    void SetStatus(int status);
    void SetProgress(qint64 bytesDownloaded, qint64 bytesTotal);
    void SetSpeed(qint64 bytesPerSecond);

    QPushButton* StartButton() const;
    QPushButton* PauseButton() const;
    QPushButton* DeleteButton() const;
    QProgressBar* ProgressBar() const;
    QLabel* SpeedLabel() const;
    QLabel* SizeLabel() const;

signals:
    void SigStart(QString goodsId);
    void SigPause(QString goodsId);
    void SigDelete(QString goodsId);

public slots:
    void OnBtnStart();
    void OnBtnPause();
    void OnBtnDelete();

private:
    QPushButton* MakeButton(QWidget* cell, const char* objectName);

    QString m_goodsId;
    // No status yet, so the first one given always sets the buttons.
    int m_status = -1;
    QPointer<QWidget> m_controlCell;
    QPointer<QWidget> m_progressCell;
    QPointer<QWidget> m_deleteCell;
    QPointer<QPushButton> m_start;
    QPointer<QPushButton> m_pause;
    QPointer<QPushButton> m_delete;
    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_speed;
    QPointer<QLabel> m_size;
};
