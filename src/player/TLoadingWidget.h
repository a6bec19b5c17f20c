#pragma once

#include <QWidget>

class QLabel;
class QMovie;

// The spinner and progress text floating in the image view while an image loads.
class TLoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TLoadingWidget(QWidget* parent = nullptr);
    ~TLoadingWidget() override;

    void SetProgress(const QString& text, bool running);
    void CenterIn(QWidget* other);
    QString Text() const;

private:
    QLabel* m_gifLabel = nullptr;
    QLabel* m_valueLabel = nullptr;
    QMovie* m_movie = nullptr;
};
