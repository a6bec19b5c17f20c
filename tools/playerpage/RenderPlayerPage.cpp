// Renders the player page playing an audio item over its printed page and without one, the page
// after an item that cannot be played, the hot-area highlight at the peak of its flash, and the
// prompt of a damaged goods file, to PNG files for review:
//   render_player_page [--out] [output folder]   (offscreen; writes player_page.png,
//   player_page_audio.png, player_page_failed.png, hot_area.png and damaged_file.png)
// The program's data folder is a temporary one, so nothing of the user's is read or written.
#include "app/TCommonApp.h"
#include "library/TUserRecordManager.h"
#include "player/THotAreaWidget.h"
#include "player/TPlayItemWidget.h"
#include "player/TPlayerManager.h"
#include "player/TPlayerWidget.h"
#include "player/TZavCodeWidget.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "widgets/TMessageDialog.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// A printed page: a title, lines of text and a framed picture where the hot area lies.
QImage PrintedPage()
{
    QImage page(1200, 800, QImage::Format_RGB32);
    page.fill(QColor(252, 250, 244));
    QPainter painter(&page);
    painter.setPen(QColor(40, 40, 40));
    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(QRect(0, 40, 1200, 80), Qt::AlignCenter, QStringLiteral("Lesson 3: Animals"));
    for (int line = 0; line < 8; ++line)
        painter.fillRect(80, 200 + line * 60, line % 3 == 2 ? 380 : 500, 14, QColor(170, 170, 170));
    painter.setPen(QPen(QColor(60, 110, 190), 6));
    painter.drawRoundedRect(QRect(660, 200, 440, 460), 30, 30);
    painter.drawEllipse(QRect(760, 300, 240, 240));
    return page;
}

THotArea PictureArea()
{
    auto point = [](int x, int y, int inX, int inY, int outX, int outY) {
        return THotAreaCurvePoint{QPoint(x, y), QPoint(inX, inY), QPoint(outX, outY)};
    };
    THotArea area;
    area.code = 12;
    // A rounded outline around the picture's circle.
    area.paths.append({point(880, 280, 800, 280, 960, 280), point(1020, 420, 1020, 340, 1020, 500),
                       point(880, 560, 960, 560, 800, 560), point(740, 420, 740, 500, 740, 340)});
    return area;
}

void WriteHotAreaSettings()
{
    QSettings ini(TCommonApp::Instance()->GetHotAreaIniFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("duration"), 3);
    ini.setValue(QStringLiteral("alpha"), 50);
    ini.setValue(QStringLiteral("red"), 255);
    ini.setValue(QStringLiteral("green"), 170);
    ini.setValue(QStringLiteral("blue"), 0);
    ini.sync();
}

// A 16-bit mono WAV of a quiet tone, so that the page plays a real clip.
QString WriteTone(const QString& folder)
{
    const quint32 rate = 22050;
    const quint32 samples = rate * 30;
    const QString path = QDir(folder).filePath(QStringLiteral("lesson3-animals.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(2000 * std::sin(2 * M_PI * 440 * double(i) / rate));
    return path;
}

// Until the clip has played a while (its clock shows 2 s), at most 10 s.
void PlayAWhile(QWidget* page)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QList<QLabel*> times = page->findChildren<QLabel*>(QStringLiteral("LabelCurrentTime"));
        for (QLabel* time : times) {
            if (time->isVisible() && time->text() >= QStringLiteral("00:00:02"))
                return;
        }
    }
}

void ToPeak(THotAreaWidget* widget)
{
    for (int i = 0; i < 1000 && widget->CurrentAlpha() < widget->MaxAlpha(); ++i)
        widget->onTimer();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    QApplication app(argc, argv);
    const int outAt = app.arguments().indexOf(QStringLiteral("--out"));
    const QString out = outAt > 0 ? TRenderSetUp::OutDir(app, "render_player_page")
                                  : (argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    if (out.isEmpty())
        return 2;
    QDir().mkpath(out);
    TRenderSetUp::SetUp(app);
    WriteHotAreaSettings();

    bool ok = true;
    {
        THotAreaWidget highlight;
        highlight.resize(600, 420);
        highlight.SetHotAreaPage(PictureArea(), PrintedPage());
        highlight.StartShowHotArea();
        ToPeak(&highlight);
        ok = TRenderSetUp::Save(&highlight, QDir(out).filePath(QStringLiteral("hot_area.png"))) && ok;
    }
    {
        TPlayerManager::TSettings settings;
        settings.useDefaultLibrary = false;
        auto manager = std::make_unique<TPlayerManager>(std::move(settings));
        TPlayerWidget page(nullptr, manager.get());
        page.resize(1100, 820);
        page.show();
        TPlayerInfo item;
        item.url = WriteTone(data.path());
        item.zavFileName = QStringLiteral("English for Kids, Book 1");
        item.bIsHotArea = true;
        item.HotAreaPageNode.pageImage = PrintedPage();
        item.HotAreaPageNode.hotAreas = {PictureArea()};
        item.zavcode = QStringLiteral("123456789000012");
        page.OnPlayFormats({item});
        PlayAWhile(&page);
        ToPeak(page.findChild<THotAreaWidget*>());
        app.processEvents();
        ok = TRenderSetUp::Save(&page, QDir(out).filePath(QStringLiteral("player_page.png"))) && ok;
        // The same clip without a printed page: the audio player and its tool bar while playing.
        item.bIsHotArea = false;
        page.OnPlayFormats({item});
        PlayAWhile(&page);
        ok = TRenderSetUp::Save(&page, QDir(out).filePath(QStringLiteral("player_page_audio.png"))) && ok;
        emit page.CurrentPlugIn()->Failed(TPlayItemWidget::CannotPlayText());
        app.processEvents();
        ok = TRenderSetUp::Save(&page, QDir(out).filePath(QStringLiteral("player_page_failed.png"))) && ok;
        page.OnCloseAll();
    }
    {
        TMessageDialog prompt(TZavCodeWidget::DamagedFileText(), QObject::tr("Prompt"));
        prompt.show();
        app.processEvents();
        ok = TRenderSetUp::Save(&prompt, QDir(out).filePath(QStringLiteral("damaged_file.png"))) && ok;
    }
    TUserRecordManager::Shutdown();
    return ok ? 0 : 1;
}
