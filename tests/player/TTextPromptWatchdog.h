/*
 * Looks for visible message boxes every 10 ms and clicks their named button, so code waiting in a
 * modal box can go on. The box's own event loop drives the timer, so the object must exist before
 * the box opens.
 */
#pragma once
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
// Answers the viewer's message boxes by their button of the given object name and keeps their texts.
class TTextPromptWatchdog : public QObject
{
public:
    explicit TTextPromptWatchdog(const QString& name = QStringLiteral("OkButton")) : m_name(name)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible())
                    continue;
                if (auto* b = box->findChild<QPushButton*>(m_name)) {
                    // Read before the click, which may close the box and let its owner delete it.
                    m_texts << box->text();
                    m_titles << box->windowTitle();
                    b->click();
                }
            }
        });
        m_timer.start(10);
    }
    int Answered() const { return m_texts.size(); }
    const QStringList& Texts() const { return m_texts; }
    const QStringList& Titles() const { return m_titles; }
    QString m_name;
    QStringList m_texts, m_titles;
    QTimer m_timer;
};
