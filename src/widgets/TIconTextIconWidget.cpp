/*
 * Lays three clickable labels in a row and forwards their clicks as the widget's own signals.
 * RefreshIcons asks the subclass for names and sizes and applies them, and SetImage ends with it
 * so that a changed picture shows at once. The picture is scaled and rounded when it is loaded,
 * then kept in that form for later refreshes.
 */
#include "widgets/TIconTextIconWidget.h"

#include "widgets/TClickableLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

// RefreshIcons cannot be called from here: the getters it uses are pure virtual until the subclass
// is constructed.
TIconTextIconWidget::TIconTextIconWidget(QWidget* parent)
    : TQssWidget(parent), leftIconLabel(new TClickableLabel(false, this)), textLabel(new TClickableLabel(false, this)),
      rightIconLabel(new TClickableLabel(false, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The text is a user's or a pen's name, never markup.
    textLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(leftIconLabel);
    layout->addSpacing(5);
    layout->addWidget(textLabel);
    layout->addSpacing(5);
    layout->addWidget(rightIconLabel);
    connect(leftIconLabel, &TClickableLabel::Clicked, this, &TIconTextIconWidget::LeftIconClicked);
    connect(textLabel, &TClickableLabel::Clicked, this, &TIconTextIconWidget::TextClicked);
    connect(rightIconLabel, &TClickableLabel::Clicked, this, &TIconTextIconWidget::RightIconClicked);
}

TIconTextIconWidget::~TIconTextIconWidget() = default;

void TIconTextIconWidget::SetText(const QString& text)
{
    textLabel->setText(text);
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TIconTextIconWidget::SetImage(const QString& path)
{
    if (path.isEmpty()) {
        image.reset();
    } else {
        const QImage loaded(path);
        if (!loaded.isNull()) {
            if (!image)
                image = std::make_unique<QImage>();
            *image = RoundedImage(loaded, LeftIconSize());
        }
    }
    RefreshIcons();
}

void TIconTextIconWidget::RefreshIcons()
{
    // Without this, a picture dropped by SetImage would stay on the label.
    leftIconLabel->setPixmap(QPixmap());
    rightIconLabel->setPixmap(QPixmap());
    leftIconLabel->setFixedSize(LeftIconSize());
    ApplyObjectName(leftIconLabel, LeftIconName());
    ApplyObjectName(textLabel, TextName());
    rightIconLabel->setFixedSize(RightIconSize());
    ApplyObjectName(rightIconLabel, RightIconName());
    if (image)
        leftIconLabel->setPixmap(QPixmap::fromImage(*image));
}

QImage TIconTextIconWidget::RoundedImage(const QImage& source, const QSize& size)
{
    // The result has the scaled size, not the requested one: a 200x100 source fitted into 40x40
    // gives 40x20.
    const QImage scaled =
        source.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    QImage rounded(scaled.size(), QImage::Format_ARGB32);
    // A null source or an empty size ends here, as a painter cannot draw on a null image.
    if (rounded.isNull())
        return rounded;
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath ellipse;
    // Corner radii of half the sides turn the rectangle into an ellipse; 40x40 gives a circle of
    // radius 20.
    ellipse.addRoundedRect(QRectF(0, 0, size.width(), size.height()), size.width() / 2, size.height() / 2,
                           Qt::AbsoluteSize);
    painter.fillPath(ellipse, Qt::white);
    // SourceAtop keeps the alpha already painted, so the picture lands only on the white ellipse
    // and takes over its smooth edge.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.drawImage(0, 0, scaled);
    return rounded;
}
