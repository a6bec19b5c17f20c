#pragma once

#include "pdf/TPdfZoomParam.h"

#include <QTimer>
#include <QWidget>

class QComboBox;
class QPushButton;

// Real size, fit width, rotate, zoom out, zoom in and the zoom percentage of the tool bar. 100 %
// shows a PDF point as a point on the screen. The rotation counter is shared by every instance.
class TPdfZoomWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStepCount = 15;
    static constexpr int kRealSizeIndex = 3;
    static constexpr int kEditDelayMs = 1200;

    explicit TPdfZoomWidget(QWidget* parent = nullptr);

    static double StepFactor(int index);
    static int StepPercent(int index);
    // The shared rotation counter goes back to 0 (a new book is shown unrotated).
    static void ResetRotation();
    static int Rotation();

    QComboBox* Combo() const { return combo; }
    double ScreenFactor() const { return screenFactor; }
    // The percentage the combo's edit shows (one trailing '%' allowed).
    int EditValue() const;
    void ShowPercent(int percent);

signals:
    void ChangeZoomParam(TPdfZoomParam param);
    void sigRotatePage(int iValue);

public slots:
    void OnCurrentZoomParamChange(int iIndex);
    void OnZoomValueEditChanged();
    void OnZoomOutBtnClicked();
    void OnZoomInBtnClicked();
    void OnRealSizeBtnClicked();
    void OnSuitPageBtnClicked();
    void OnRotatePage();

private:
    void BuildCombo();
    void BuildLayout();
    void Choose(int index);

    QPushButton* realSizeButton = nullptr;
    QPushButton* fitButton = nullptr;
    QPushButton* rotateButton = nullptr;
    QPushButton* zoomOutButton = nullptr;
    QComboBox* combo = nullptr;
    QPushButton* zoomInButton = nullptr;
    QTimer editTimer;
    double screenFactor = 1.0;
};
