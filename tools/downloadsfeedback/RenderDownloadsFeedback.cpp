// Renders the download and feedback pages offscreen to PNG files for review, in a temporary data
// folder:
//   render_downloads_feedback --out DIR
// downloads_awaiting.png, downloads_downloading.png, downloads_downloaded.png (the download page's
// tabs); feedback_empty.png, feedback_errors.png (both error labels), feedback_picture.png (a
// picture and its "Remove" mask).
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "tools/downloadsfeedback/DownloadPageShots.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "ui/TFeedbackWidget.h"
#include "widgets/TTextEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
// A sample picture the page accepts, chosen through the page's own dialog.
QString WritePicture(const QString& folder)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(88, 150, 205));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 40, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("scan"));
    painter.end();
    const QString path = folder + QStringLiteral("/scan.png");
    image.save(path, "PNG");
    return path;
}

// Answers the next file dialog with path.
void AnswerFileDialog(const QString& path)
{
    QTimer::singleShot(50, [path] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QFileDialog") && widget->isVisible()) {
                widget->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
                QMetaObject::invokeMethod(widget, "accept");
                return;
            }
        }
        AnswerFileDialog(path);
    });
}

bool RenderFeedbackPage(const QString& out, const QString& folder)
{
    bool ok = true;
    TFeedbackWidget page;
    page.resize(1000, 687);
    page.show();
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/feedback_empty.png")) && ok;
    page.ContactTypeBox()->setCurrentIndex(1);
    page.OnSendBtnClicked();
    page.TextEdit()->setPlainText(QStringLiteral("The pen stops reading after the first page."));
    page.ContactEdit()->setText(QStringLiteral("reader@example"));
    page.OnSendBtnClicked();
    page.TextEdit()->clear();
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/feedback_errors.png")) && ok;
    page.TextEdit()->setPlainText(QStringLiteral("The pen stops reading after the first page."));
    page.ContactEdit()->setText(QStringLiteral("reader@example.com"));
    AnswerFileDialog(WritePicture(folder));
    page.OnSetImageClicked();
    if (page.PreviewLabel()) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(page.PreviewLabel(), &enter);
    }
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/feedback_picture.png")) && page.MaskWidget() && ok;
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The goods files come from the source tree's container generators.
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_RENDER_SOURCE_DIR);
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    QApplication app(argc, argv);
    const QString out = TRenderSetUp::OutDir(app, "render_downloads_feedback");
    if (out.isEmpty())
        return 2;
    Q_INIT_RESOURCE(tavelo_ui);
    TRenderSetUp::SetUp(app);
    bool ok = RenderFeedbackPage(out, data.path());
    ok = RenderDownloadPage(out, data.path()) && ok;
    THttpRequestManager::Shutdown();
    return ok ? 0 : 1;
}
