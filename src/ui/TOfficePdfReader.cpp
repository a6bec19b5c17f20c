/*
 * Registers a factory that builds a PDF reader widget for a given path.
 */
#include "ui/TOfficePdfReader.h"

#include "pdf/TPdfReaderWidget.h"
#include "player/TOfficeAppManager.h"

namespace TOfficePdfReader {

void Install()
{
    TOfficeAppManager::Instance()->SetPdfWidgetFactory([](const QString& pdfPath, QWidget* parent) -> QWidget* {
        auto* reader = new TPdfReaderWidget(parent);
        if (!reader->Open(pdfPath)) {
            // Otherwise the failed reader would linger as a child of parent.
            delete reader;
            return nullptr;
        }
        return reader;
    });
}

} // namespace TOfficePdfReader
