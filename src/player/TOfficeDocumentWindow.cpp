/*
 * Switches a stacked layout between a loading page, a message and the PDF widget that a factory
 * makes. m_state follows the page on show and decides where Message takes its text from. Closing
 * the window emits Closed, on which the owner can end its work.
 */
#include "player/TOfficeDocumentWindow.h"

#include "player/PlayerResources.h"
#include "widgets/TLoadingWidget.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStackedLayout>

TOfficeDocumentWindow::TOfficeDocumentWindow(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TOfficeDocumentWindow"));
    setWindowTitle(title);
    resize(900, 700);
    m_loadingPage = new QWidget(this);
    m_loading = NewLoadingWidget(m_loadingPage);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("OfficeMessageLbl"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_loadingPage);
    m_pages->addWidget(m_message);
    ShowConverting();
}

QString TOfficeDocumentWindow::FailureText()
{
    return tr("This document could not be shown.");
}

void TOfficeDocumentWindow::ShowConverting()
{
    m_state = Converting;
    m_loading->ShowMessage(tr("Converting document..."), true);
    m_loading->CenterIn(m_loadingPage);
    m_pages->setCurrentWidget(m_loadingPage);
}

void TOfficeDocumentWindow::ShowMessage(const QString& text)
{
    m_state = Failed;
    m_loading->ShowMessage(QString(), false);
    m_message->setText(text);
    m_pages->setCurrentWidget(m_message);
}

bool TOfficeDocumentWindow::ShowPdf(const QString& pdfPath, const TPdfWidgetFactory& factory)
{
    QWidget* pdf = factory ? factory(pdfPath, this) : nullptr;
    if (!pdf) {
        ShowMessage(FailureText());
        return false;
    }
    // The old widget goes only once the factory has given a new one. Deleting it also takes it out
    // of the layout.
    delete m_pdf;
    m_pdf = pdf;
    m_pages->addWidget(m_pdf);
    m_pages->setCurrentWidget(m_pdf);
    m_loading->ShowMessage(QString(), false);
    m_state = Shown;
    return true;
}

QString TOfficeDocumentWindow::Message() const
{
    // In the Shown state this is the text of the last message, empty when there was none.
    return m_state == Converting ? m_loading->Text() : m_message->text();
}

void TOfficeDocumentWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit Closed();
}

void TOfficeDocumentWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The loading widget is placed by hand, not by a layout, so each resize must centre it again.
    m_loading->CenterIn(m_loadingPage);
}
