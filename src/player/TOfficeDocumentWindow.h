#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QStackedLayout;
class TLoadingWidget;

// Makes the widget that shows a PDF file, or null when the file cannot be shown. The program
// hands in its PDF reader; tests a stand-in.
using TPdfWidgetFactory = std::function<QWidget*(const QString& pdfPath, QWidget* parent)>;

// The window of an office document: "Converting document..." while the converter runs, then the
// document as PDF, or a message. Closing it is reported; its owner ends the conversion.
class TOfficeDocumentWindow : public QWidget
{
    Q_OBJECT
public:
    enum EState { Converting, Shown, Failed };

    explicit TOfficeDocumentWindow(const QString& title, QWidget* parent = nullptr);

    void ShowConverting();
    void ShowMessage(const QString& text);
    // False (and the failure message) when the factory gives no widget.
    bool ShowPdf(const QString& pdfPath, const TPdfWidgetFactory& factory);

    EState State() const { return m_state; }
    QString Message() const;
    QWidget* PdfWidget() const { return m_pdf; }
    static QString FailureText();

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStackedLayout* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    TLoadingWidget* m_loading = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_pdf = nullptr;
    EState m_state = Converting;
};
