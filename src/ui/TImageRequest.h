#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// A shop script's request for an image file: the accepted formats and the size limit it asked
// for, and the answer built from the bytes that were checked.
class TImageRequest
{
public:
    // Larger answers no longer fit one text for the page (Base64 in a Qt string and one web
    // channel message), so a larger limit is taken as this one.
    static constexpr qint64 kMaxMegabytes = 256;

    // False when param is no JSON object or names no format.
    static bool Parse(const QByteArray& param, TImageRequest* request);

    qint64 MaxMegabytes() const { return m_maxMegabytes; }
    // In 64 bits: megabytes above 2047 would overflow an int.
    qint64 MaxBytes() const { return m_maxMegabytes * 1048576; }
    QStringList Formats() const { return m_formats; }
    // "Images (*.png *.jpg)" for the file dialog.
    QString Filter() const;
    bool Accepts(const QByteArray& format) const;

    // The format read from the bytes themselves ("" when no reader knows them).
    static QByteArray ContentFormat(const QByteArray& data);
    // The compact JSON answer for a file of this name and content, shown as image.
    static QByteArray Answer(const QString& fileName, const QByteArray& data, const QImage& image);

private:
    qint64 m_maxMegabytes = 1;
    QStringList m_formats;
};
