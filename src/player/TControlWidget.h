/*
 * Declares a bar that keeps pointers to its two size buttons only, since they alone are swapped
 * after construction.
 */
#pragma once

#include <QFrame>

class QPushButton;

// The image viewer's bar: size mode, zoom and rotation buttons.
class TControlWidget : public QFrame
{
    Q_OBJECT
public:
    explicit TControlWidget(QWidget* parent = nullptr);

    // Swaps the buttons without emitting a signal, so the owner can set the mode itself.
    void ShowFitSizeBtn();
    void ShowOrginalSizeBtn();

signals:
    void orginalSize();
    void fitSize();
    void zoomIn();
    void zoomOut();
    void preImage();
    void nextImage();
    void lefetRotate();
    void rightRotate();

public slots:
    void OnSizeBtnClicked();

private:
    QPushButton* AddButton(const char* name, const QString& tip);

    QPushButton* m_originalSize = nullptr;
    QPushButton* m_fitSize = nullptr;
};
