#pragma once

#include <QTranslator>

// Translates every text of one translation context to "[source]" and leaves all other
// contexts alone, so a test sees which texts pass through which context.
class TMarkingTranslator : public QTranslator
{
public:
    explicit TMarkingTranslator(const char* context) : context(context) {}

    bool isEmpty() const override { return false; }

    QString translate(const char* from, const char* source, const char*, int) const override
    {
        if (qstrcmp(from, context) != 0)
            return QString();
        return QLatin1Char('[') + QString::fromUtf8(source) + QLatin1Char(']');
    }

private:
    const char* context;
};
