// Renders the device page and the settings page offscreen to PNG files for review, in a
// temporary data folder:
//   render_device_settings --out DIR
// device_icons.png (covers and a selection), device_list.png, device_no_pen.png,
// delete_question.png, setting_general.png, setting_play.png (a colour picked), setting_about.png.
#include "app/TCommonApp.h"
#include "device/TDeviceManager.h"
#include "library/TGoodsItemInfo.h"
#include "library/TLibraryManagerNew.h"
#include "library/TThumbnailManager.h"
#include "library/TUserRecordManager.h"
#include "player/TPlayerManager.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "ui/TColorPickerWidget.h"
#include "ui/TDeviceGoodsIconView.h"
#include "ui/TDeviceGoodsTableView.h"
#include "ui/TDeviceWidget.h"
#include "ui/TSettingAboutWidget.h"
#include "ui/TSettingGeneralWidget.h"
#include "ui/TSettingPlayWidget.h"
#include "ui/TSettingWidget.h"
#include "widgets/TMessageDialog.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A cover in the thumbnail folder, where the cells look for the cover of a URL.
QString WriteCover(int index)
{
    const QString url = QStringLiteral("https://shop.example/covers/cover%1.png").arg(index);
    QImage image(150, 150, QImage::Format_RGB32);
    // The hue moves 47 degrees per index, from 0 for the first cover to 329 for the eighth, so no
    // two of them share a colour.
    image.fill(QColor::fromHsv((index * 47) % 360, 90, 235));
    QPainter painter(&image);
    painter.setPen(QColor(60, 60, 60));
    painter.setFont(QFont(QStringLiteral("Sans"), 28, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index + 1));
    // The painter has to let go of the image before it is saved.
    painter.end();
    image.save(TCommonApp::Instance()->GetThumbnailDir() + QLatin1Char('/') + ThumbnailFileName(url), "PNG");
    return url;
}

// Makes eight goods of two sorts: the first five have storage 6 and a file path, the last three
// have storage 1 and none. Their covers are written to the thumbnail folder on the way, so the
// program's folders must be set up before this is called.
QList<TGoodsItemInfo> SampleGoods()
{
    const char* names[] = {"English for Kids, Book 1", "Animal Stories",       "Numbers and Shapes",
                           "My First Atlas",           "Songs of the Seasons", "Science Around Us",
                           "The Little Gardener",      "Picture Dictionary"};
    QList<TGoodsItemInfo> items;
    for (int i = 0; i < 8; ++i) {
        TGoodsItemInfo item;
        item.storage = i < 5 ? 6 : 1;
        // Indexes 2 and 5 get type 2, the others type 1.
        item.zavType = i % 3 == 2 ? 2 : 1;
        item.goodsId = QString::number(1001 + i);
        item.filePath = item.storage == 6 ? QStringLiteral("/media/pen/Books/%1.zav").arg(1001 + i) : QString();
        item.cover = WriteCover(i);
        item.name = QLatin1String(names[i]);
        item.shopName = i % 2 ? QStringLiteral("Bright Reading Press") : QStringLiteral("Little Owl Books");
        item.versionText = QString::number(1 + i % 3);
        // The shift turns mebibytes into bytes, from 12 MiB for the first item to 61 MiB for the
        // last.
        item.sizeText = TCommonApp::FormatFileSize(qint64(12 + i * 7) << 20);
        // The index is added to 10, so the days run from 10 to 17 and need no leading zero.
        item.timeText = QStringLiteral("2026/11/%1 10:30").arg(10 + i);
        items << item;
    }
    return items;
}

bool RenderDevicePage(const QString& out)
{
    bool ok = true;
    TDeviceWidget page;
    page.resize(1000, 687);
    page.show();
    QApplication::processEvents();
    // This image has to come first, while the page has not yet been given any goods.
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/device_no_pen.png")) && ok;

    // The goods as the library would list them; with no pen ready no refresh replaces them.
    const QList<TGoodsItemInfo> goods = SampleGoods();
    TDeviceGoodsIconView* icons = page.IconView();
    // The capacity is asked for after the page has been sized and shown, and the list is cut to
    // what one page holds.
    const int capacity = icons->PageCapacity();
    const QList<TGoodsItemInfo> shown = goods.mid(0, capacity);
    // Goods are selected by path and id together. Item 1 has a file and item 5 has none, so both
    // sorts appear selected. If the page holds fewer than six, value() gives an empty item instead
    // of reading past the end.
    icons->OnSelectGoods({{shown.value(1).filePath, shown.value(1).goodsId}, {QString(), shown.value(5).goodsId}});
    icons->ShowItems(shown);
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/device_icons.png")) && ok;

    page.OnListModeButtonClicked();
    TDeviceGoodsTableView* table = page.TableView();
    // The table must be laid out after the switch of mode before its capacity means anything. The
    // qMax below keeps at least one row if the capacity is still 0.
    QApplication::processEvents();
    table->ShowItems(goods.mid(0, qMax(1, table->PageCapacity())));
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/device_list.png")) && ok;

    TMessageDialog question(QObject::tr("Sure to delete?"), QObject::tr("Prompt"), &page,
                            TMessageDialog::ButtonClose | TMessageDialog::ButtonOk | TMessageDialog::ButtonCancel);
    // The dialog is opened with show, not exec, so the code goes on to the grab instead of waiting
    // for an answer.
    question.show();
    ok = TRenderSetUp::Save(&question, out + QStringLiteral("/delete_question.png")) && ok;
    question.close();
    return ok;
}

bool RenderSettingPage(const QString& out)
{
    bool ok = true;
    TSettingWidget page;
    page.resize(1000, 687);
    page.show();
    // The colour is picked before any image is taken, so it appears both in the play section's own
    // image and in the whole page at the end.
    page.PlaySection()->ColorPicker()->SetColor(QColor(232, 69, 44));
    QApplication::processEvents();
    ok = TRenderSetUp::Save(page.GeneralSection(), out + QStringLiteral("/setting_general.png")) && ok;
    ok = TRenderSetUp::Save(page.PlaySection(), out + QStringLiteral("/setting_play.png")) && ok;
    ok = TRenderSetUp::Save(page.AboutSection(), out + QStringLiteral("/setting_about.png")) && ok;
    // Switches the whole page to the play section for the last image.
    page.OnPlayButtonClicked();
    ok = TRenderSetUp::Save(&page, out + QStringLiteral("/setting_page.png")) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The folder is created and named in APPDATA before anything of the program runs, so that its
    // data goes there. Being declared first, it is also removed last, after the managers have shut
    // down.
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    QApplication app(argc, argv);
    const QString out = TRenderSetUp::OutDir(app, "render_device_settings");
    if (out.isEmpty())
        return 2;
    Q_INIT_RESOURCE(tavelo_ui);
    TRenderSetUp::SetUp(app);
    bool ok = RenderDevicePage(out);
    // Rendered even if the device page failed; the exit code reports a failure of either.
    ok = RenderSettingPage(out) && ok;
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TThumbnailManager::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
    return ok ? 0 : 1;
}
