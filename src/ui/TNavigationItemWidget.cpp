/*
 * Draws one row of the navigation column and turns a press and release on it into Clicked. The
 * type given at construction decides whether the row is an entry with icon and text or a plain
 * caption, and it stays fixed. Checked state, counter and status icons are set from outside; a
 * click does not check the row, it just hides the finished icon and emits the signal.
 */
#include "ui/TNavigationItemWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace {
struct TEntry {
    const char* iconName;
    QSize iconSize;
    const char* text;
};

// The item type itself is the index, with no offset, so these rows must follow the enum order from
// ENavStore to ENavCart. The texts are merely marked for translation here; tr() looks them up when
// an item is built.
const TEntry kEntries[] = {
    {"NavigationStoreLabel", QSize(17, 18), QT_TRANSLATE_NOOP("TNavigationItemWidget", "ZAV store")},
    {"NavigationShopLabel", QSize(17, 18), QT_TRANSLATE_NOOP("TNavigationItemWidget", "Bookstores")},
    {"NavigationDeviceLabel", QSize(17, 17), QT_TRANSLATE_NOOP("TNavigationItemWidget", "Device")},
    {"NavigationDownloadLabel", QSize(17, 18), QT_TRANSLATE_NOOP("TNavigationItemWidget", "Download")},
    {"NavigationOrderLabel", QSize(17, 18), QT_TRANSLATE_NOOP("TNavigationItemWidget", "Order")},
    {"NavigationMessageLabel", QSize(17, 18), QT_TRANSLATE_NOOP("TNavigationItemWidget", "Message")},
    {"NavigationCartLabel", QSize(19, 17), QT_TRANSLATE_NOOP("TNavigationItemWidget", "Cart")},
};

QLabel* StatusIcon(const char* path, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap(QLatin1String(path)));
    label->hide();
    return label;
}
} // namespace

TNavigationItemWidget::TNavigationItemWidget(ENavigationItemType type, QWidget* parent)
    : TQssWidget(parent), m_type(type)
{
    setObjectName(QStringLiteral("NavigationItemWidget"));
    setFixedSize(219, 42);
    // First, so that the other children paint over it.
    m_highlight = new QLabel(this);
    // The highlight stays out of the layout and is given the full 219 by 42 area by hand, so
    // showing it moves nothing.
    m_highlight->setObjectName(QStringLiteral("NavigationItemCheckedLabel"));
    m_highlight->setGeometry(0, 0, 219, 42);
    m_highlight->hide();
    m_icon = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("CommonLabel"));
    if (type >= ENavStore && type <= ENavCart) {
        const TEntry& entry = kEntries[type];
        m_icon->setObjectName(QLatin1String(entry.iconName));
        m_icon->setFixedSize(entry.iconSize);
        m_text->setText(tr(entry.text));
        setCursor(Qt::PointingHandCursor);
    } else {
        // A caption puts its words in the icon label and leaves m_text empty. It keeps the normal
        // cursor.
        m_icon->setObjectName(QStringLiteral("CommonGrayLabel"));
        m_icon->setText(type == ENavRecommendCaption ? tr("Recommendations") : tr("My"));
    }
    m_counter = new QLabel(QStringLiteral("0"), this);
    m_counter->setObjectName(QStringLiteral("CommonRedLabel"));
    m_counter->hide();
    m_downloading = StatusIcon(":/images/download_inprogress.png", this);
    m_finished = StatusIcon(":/images/download_finished.png", this);
    BuildLayout();
}

void TNavigationItemWidget::BuildLayout()
{
    auto* layout = new QHBoxLayout(this);
    // The cart icon is 19 wide and the others 17, so the smaller margin lines up the texts: 18 +
    // 19 + 15 and 20 + 17 + 15 both give 52.
    layout->setContentsMargins(m_type == ENavCart ? 18 : 20, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_icon);
    layout->addSpacing(15);
    layout->addWidget(m_text);
    layout->addWidget(m_counter);
    layout->addSpacing(1);
    layout->addWidget(m_downloading, 0, Qt::AlignTop);
    layout->addWidget(m_finished, 0, Qt::AlignTop);
}

void TNavigationItemWidget::SetItemChecked(bool checked)
{
    // Changes just the flag and the look and emits nothing, so the owner can call it without
    // setting off a click.
    m_checked = checked;
    QFont font = m_text->font();
    font.setBold(checked);
    m_text->setFont(font);
    m_highlight->setVisible(checked);
}

void TNavigationItemWidget::SetCount(int count)
{
    m_count = count;
    m_counter->setText(QString::number(count));
    // Zero hides the counter instead of showing "0".
    m_counter->setVisible(count != 0);
}

void TNavigationItemWidget::ShowDownloadingIcon()
{
    m_downloading->show();
}

void TNavigationItemWidget::HideDownloadingIcon()
{
    m_downloading->hide();
}

void TNavigationItemWidget::ShowFinishedIcon()
{
    m_finished->show();
}

void TNavigationItemWidget::HideFinishedIcon()
{
    m_finished->hide();
}

void TNavigationItemWidget::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    TQssWidget::mousePressEvent(event);
}

void TNavigationItemWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Wherever the release happens, it ends the click that the press started.
    if (m_pressed) {
        // Hidden before Clicked goes out, so a slot that shows the icon again has the last word.
        HideFinishedIcon();
        emit Clicked();
        m_pressed = false;
    }
    TQssWidget::mouseReleaseEvent(event);
}
