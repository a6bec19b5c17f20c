/*
 * Polls the top-level widgets on a timer and hands each expected modal dialog to its handler.
 * Expect() queues a name and a handler; Poll() compares only the first entry with the open
 * dialogs, and Run() calls the handler straight from the timer slot, inside whatever event loop
 * the dialog is spinning. The helpers a handler calls act on m_dialog, which is null outside
 * Run(). Failures gather in m_failures and make WaitDone() return false.
 */
#include "tests/support/TDialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {
const int kPollMs = 5;

qint64 Now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A null widget falls through every cast to the empty string, so Text() needs no check for a
// missing child.
QString TextOf(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* text = qobject_cast<const QTextEdit*>(widget))
        return text->toPlainText();
    return QString();
}
} // namespace

TDialogDriver::TDialogDriver(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &TDialogDriver::Poll);
}

TDialogDriver::~TDialogDriver() = default;

void TDialogDriver::Expect(const QString& classOrObjectName, THandler handler, int timeoutMs)
{
    // The deadline belongs to the first entry. With A (10000 ms) and B (3000 ms) queued together,
    // B's 3000 ms start only when A's handler has returned or A has timed out.
    if (m_expected.isEmpty() && !m_running)
        m_deadline = Now() + timeoutMs;
    m_expected.append({classOrObjectName, std::move(handler), timeoutMs});
    m_timer->start();
}

bool TDialogDriver::WaitDone(int timeoutMs)
{
    if (!QTest::qWaitFor([this] { return Done(); }, timeoutMs))
        Fail(QStringLiteral("still waiting for %1 dialog(s)").arg(m_expected.size() + (m_running ? 1 : 0)));
    return Done() && m_failures.isEmpty();
}

QDialog* TDialogDriver::FindNext(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        // An answered dialog may stay visible for a while; m_seen keeps it from being taken for
        // the next expectation of the same name.
        if (!dialog || !dialog->isVisible() || !dialog->isModal() || m_seen.contains(dialog))
            continue;
        if (dialog->inherits(name.toLatin1().constData()) || dialog->objectName() == name)
            return dialog;
    }
    return nullptr;
}

void TDialogDriver::Poll()
{
    // The timer keeps firing while a handler spins the event loop in WaitFor(); this keeps a
    // second handler from starting inside the first.
    if (m_running)
        return;
    if (m_expected.isEmpty()) {
        m_timer->stop();
        return;
    }
    if (QDialog* dialog = FindNext(m_expected.first().name)) {
        Run(dialog);
        return;
    }
    // Tested after the search, so a dialog that is open at the first poll past the deadline is
    // still answered.
    if (Now() >= m_deadline) {
        Fail(
            QStringLiteral("no %1 dialog within %2 ms").arg(m_expected.first().name).arg(m_expected.first().timeoutMs));
        m_expected.removeFirst();
        if (!m_expected.isEmpty())
            m_deadline = Now() + m_expected.first().timeoutMs;
    }
}

void TDialogDriver::Run(QDialog* dialog)
{
    // Taken off the list before the handler runs, because the handler may call Expect() and change
    // the list. With m_running set, such a call leaves the deadline alone; it is set below, once
    // the handler is done.
    TExpectation expectation = m_expected.takeFirst();
    m_running = true;
    m_seen.insert(dialog);
    // A later dialog may be built at the address of one that is gone.
    connect(dialog, &QObject::destroyed, this, [this, dialog] { m_seen.remove(dialog); });
    // A QPointer, so it turns null if the dialog is deleted while its handler runs.
    m_dialog = dialog;
    m_answered.append(dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className())
                                                     : dialog->objectName());
    // A handler that waits lets later dialogs open inside this one; they are looked for after it.
    expectation.handler(*this);
    m_dialog = nullptr;
    m_running = false;
    if (!m_expected.isEmpty())
        m_deadline = Now() + m_expected.first().timeoutMs;
}

QWidget* TDialogDriver::Child(const QString& name, const QString& text) const
{
    if (!m_dialog)
        return nullptr;
    const QList<QWidget*> found = m_dialog->findChildren<QWidget*>(name);
    for (QWidget* widget : found) {
        if (text.isEmpty() || TextOf(widget) == text)
            return widget;
    }
    return nullptr;
}

QStringList TDialogDriver::Texts() const
{
    QStringList texts;
    if (!m_dialog)
        return texts;
    for (QWidget* widget : m_dialog->findChildren<QWidget*>()) {
        const QString text = TextOf(widget);
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

bool TDialogDriver::Type(const QString& name, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(Child(name));
    if (!edit) {
        Fail(QStringLiteral("no line edit %1").arg(name));
        return false;
    }
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    // False, with no failure recorded, when a validator or length limit kept some of the typed
    // text out.
    return edit->text() == text;
}

bool TDialogDriver::Click(const QString& name, const QString& text)
{
    QWidget* widget = Child(name, text);
    if (!widget) {
        Fail(QStringLiteral("no child %1 %2").arg(name, text));
        return false;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->click();
    else
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    return true;
}

void TDialogDriver::Key(int key, Qt::KeyboardModifiers modifiers)
{
    if (m_dialog)
        QTest::keyClick(m_dialog.data(), Qt::Key(key), modifiers);
}

QString TDialogDriver::Text(const QString& name) const
{
    return TextOf(Child(name));
}

bool TDialogDriver::WaitFor(const std::function<bool()>& condition, const QString& what, int timeoutMs)
{
    if (QTest::qWaitFor(condition, timeoutMs))
        return true;
    Fail(QStringLiteral("timed out waiting for %1").arg(what));
    return false;
}

void TDialogDriver::Close()
{
    if (m_dialog)
        m_dialog->close();
}

bool TDialogDriver::WaitClosed(int timeoutMs)
{
    // A deleted dialog counts as closed, as does a hidden one.
    if (WaitFor([this] { return !m_dialog || !m_dialog->isVisible(); }, QStringLiteral("the dialog to end"), timeoutMs))
        return true;
    Close();
    return false;
}

void TDialogDriver::Fail(const QString& text)
{
    m_failures.append(text);
}
