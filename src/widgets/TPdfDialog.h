#pragma once

#include <QDialog>
#include <QLayout>

class QLabel;
class QPushButton;
class QVBoxLayout;

// Frameless modal dialog with its own header bar (title, minimise, maximise, close) above a
// central widget whose layout subclasses fill. A top-level dialog is dragged by its header and,
// when its size may change, resized from its borders by the window system.
class TPdfDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TPdfDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void SetTitle(const QString& title);
    // Qt::WindowMinimizeButtonHint and Qt::WindowMaximizeButtonHint choose the title buttons.
    void SetTitleButtons(int flags);
    void SetTitleButtonSize(int width, int height);
    void HideTitleBar();
    void HideCloseButton();
    void SetContentsMargins(int left, int top, int right, int bottom);
    void SetHitTestEnabled(bool enabled);
    // Answers whether the dialog's size may change (any constraint but the fixed size).
    bool SetSizeConstraint(QLayout::SizeConstraint constraint);

    // True on the header bar but on none of its buttons (dialog coordinates).
    bool IsInCaption(int x, int y) const;
    // The hit (EBorderHit) a press at this point hands to the window system: the caption, or a
    // border when the size may change; HitNone where the dialog handles the press itself.
    int SystemHit(const QPoint& point) const;

    QVBoxLayout* ContentLayout() const { return contentLayout; }

public slots:
    void OnMin();
    void OnMax();
    void OnClose();

protected:
    // Runs before the dialog closes through its close button.
    virtual void BeforeClose();

    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* BuildHeaderBar();
    void RepolishMaxButton();

    QVBoxLayout* contentLayout = nullptr;
    QWidget* headerBar = nullptr;
    bool maximized = false;
    bool sizeAdjustable = false;
    bool hitTestEnabled = true;
    QVBoxLayout* mainLayout = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* minButton = nullptr;
    QPushButton* maxButton = nullptr;
    QPushButton* closeButton = nullptr;
    QWidget* centralWidget = nullptr;
    int borderWidth = 6;
};
