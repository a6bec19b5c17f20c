#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Answers every message box that shows while it lives by clicking its button of the given object
// name ("OkButton" unless told), so a modal question never stalls a test. It remembers the
// texts of the boxes it answered.
class TMessageBoxWatchdog : public QObject
{
    Q_OBJECT
public:
    explicit TMessageBoxWatchdog(const QString& buttonName = QStringLiteral("OkButton"), QObject* parent = nullptr);
    ~TMessageBoxWatchdog() override;

    int Answered() const { return texts.size(); }
    const QStringList& Texts() const { return texts; }
    const QStringList& Titles() const { return titles; }
    // Per box, the object names of its shown buttons from left to right, joined by ','.
    const QStringList& ButtonRows() const { return buttonRows; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Answer(QWidget* box);

    QString buttonName;
    QStringList texts;
    QStringList titles;
    QStringList buttonRows;
};
