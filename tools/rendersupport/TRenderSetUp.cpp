#include "tools/rendersupport/TRenderSetUp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace TRenderSetUp {
void LoadStyleSheets(QApplication& app)
{
    QString sheet;
    const QDir qss(QStringLiteral(":/qss/"));
    for (const QString& name : qss.entryList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name)) {
        QFile file(qss.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            sheet += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
    }
    app.setStyleSheet(sheet);
}

QString OutDir(const QApplication& app, const char* program)
{
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--out"));
    if (at < 0 || at + 1 >= args.size()) {
        std::fprintf(stderr, "usage: %s --out DIR\n", program);
        return QString();
    }
    QDir().mkpath(args.at(at + 1));
    return args.at(at + 1);
}

bool Save(QWidget* widget, const QString& path)
{
    QApplication::processEvents();
    const bool saved = widget->grab().save(path, "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "cannot write", qPrintable(path));
    return saved;
}
} // namespace TRenderSetUp
