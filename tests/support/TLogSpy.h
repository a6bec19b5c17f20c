#pragma once

#include <QString>
#include <QStringList>

// Collects every log line of the process once installed (and still prints them). The test
// framework sets its own handler when it starts, so tests install the spy in initTestCase.
class TLogSpy
{
public:
    TLogSpy() = default;
    ~TLogSpy();
    void Install();
    QStringList Lines() const;
    bool Contains(const QString& text) const;
    int Count(const QString& text) const;
    void Clear();
};
