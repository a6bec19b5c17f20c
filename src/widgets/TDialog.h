#pragma once

#include <QDialog>

class QHBoxLayout;
class QVBoxLayout;

// Frameless modal dialog with its own title bar (title and, when closable, a close button)
// above a content area that subclasses fill through ContentLayout(). It records how it ended
// in a result code of its own: the first outcome (accept 1, reject 2, close 3) sticks; only
// subclasses overwrite it with their own codes. Keys never reach QDialog's handling: Escape
// calls OnEscape, Return/Enter calls OnEnter. Building a dialog closes every earlier one, and
// while visible it has the main window mask everything else.
class TDialog : public QDialog
{
    Q_OBJECT
public:
    enum EResult { ResultNone = 0, ResultAccepted = 1, ResultRejected = 2, ResultClosed = 3 };

    explicit TDialog(const QString& title, bool closable, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::WindowFlags());

    // Runs the dialog modally and answers its result code.
    virtual int ShowResult();
    virtual int TitleHeight();
    virtual void OnEscape();
    virtual void OnEnter();

    void accept() override;
    void reject() override;

    int GetResult() const { return result; }
    QVBoxLayout* ContentLayout() const { return contentLayout; }

protected:
    void SetResult(int code) { result = code; }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* BuildTitleBar(const QString& title);

    int result = ResultNone;
    bool closable = false;
    QHBoxLayout* titleLayout = nullptr;
    QVBoxLayout* contentLayout = nullptr;
};
