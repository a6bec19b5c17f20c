#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;
class QWidget;

// Answers the program's modal dialogs through the widget tree, as a user would. Expect() names
// the next dialog (a class it inherits, or its object name) and what to do with it; the handler
// runs inside that dialog's own modal loop, so the code that opened it goes on only after the
// handler has closed it. Each expectation is bounded: a dialog that does not come in time is a
// failure, and the next expectation takes over. A dialog is answered once.
class TDialogDriver : public QObject
{
    Q_OBJECT
public:
    using THandler = std::function<void(TDialogDriver&)>;

    explicit TDialogDriver(QObject* parent = nullptr);
    ~TDialogDriver() override;

    void Expect(const QString& classOrObjectName, THandler handler, int timeoutMs = 10000);
    // Spins the event loop until every expectation was answered or gave up; false on any failure.
    bool WaitDone(int timeoutMs = 20000);
    bool Done() const { return m_expected.isEmpty() && !m_running; }
    // The failures so far ("" when none), one per line.
    QString Failure() const { return m_failures.join(QLatin1Char('\n')); }
    // Object names (class names where empty) of the dialogs answered, in order.
    QStringList Answered() const { return m_answered; }

    // Inside a handler: the dialog being answered, and its children by object name (the
    // first visible one whose text is `text`, when given).
    QDialog* Dialog() const { return m_dialog; }
    QWidget* Child(const QString& name, const QString& text = QString()) const;
    // The texts of every label, line edit, button and text view of the dialog.
    QStringList Texts() const;
    template <class T> T* ChildAs(const QString& name) const { return qobject_cast<T*>(Child(name)); }
    // Replaces a line edit's text by typing it.
    bool Type(const QString& name, const QString& text);
    // A button is clicked; any other widget gets a left press and release at its centre.
    bool Click(const QString& name, const QString& text = QString());
    // A key pressed on the dialog.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The text of a label, line edit, button or text view ("" when there is none).
    QString Text(const QString& name) const;
    // Spins the event loop until the condition holds (bounded); false, and a failure, when not.
    bool WaitFor(const std::function<bool()>& condition, const QString& what, int timeoutMs = 8000);
    // Closes the dialog as its title bar's close button would.
    void Close();
    // Waits (bounded) until the dialog has ended by itself; on time-out a failure, and Close().
    bool WaitClosed(int timeoutMs = 8000);
    void Fail(const QString& text);

private:
    struct TExpectation {
        QString name;
        THandler handler;
        int timeoutMs = 0;
    };

    void Poll();
    QDialog* FindNext(const QString& name);
    void Run(QDialog* dialog);

    QTimer* m_timer = nullptr;
    QList<TExpectation> m_expected;
    qint64 m_deadline = 0;
    bool m_running = false;
    QPointer<QDialog> m_dialog;
    QSet<QDialog*> m_seen;
    QStringList m_failures;
    QStringList m_answered;
};
