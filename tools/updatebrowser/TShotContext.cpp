/*
 * Writes shots into the output folder and keeps one failure count, raised by a false
 * TRenderSetUp::Save or by Fail.
 */
#include "tools/updatebrowser/TShotContext.h"

#include "tools/rendersupport/TRenderSetUp.h"

#include <QDir>

#include <cstdio>

bool TShotContext::Save(QWidget* widget, const QString& name)
{
    const bool saved = TRenderSetUp::Save(widget, QDir(m_outDir).filePath(name));
    m_failures += saved ? 0 : 1;
    return saved;
}

void TShotContext::Fail(const QString& why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    ++m_failures;
}
