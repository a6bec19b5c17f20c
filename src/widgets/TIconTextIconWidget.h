#pragma once

#include "widgets/TQssWidget.h"

#include <QImage>
#include <QSize>

#include <memory>

class TClickableLabel;

// Row of left icon, text and right icon, each clickable. A subclass chooses the three object
// names (and so icons and text colour through the style sheet) and the icon sizes, and calls
// RefreshIcons at the end of its constructor and whenever its state changes. The left icon can
// show a picture from a file cut to the ellipse of the left icon size (round avatars).
class TIconTextIconWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TIconTextIconWidget(QWidget* parent = nullptr);
    ~TIconTextIconWidget() override;

    virtual QString WidgetName() = 0;
    virtual QString LeftIconName() = 0;
    virtual QSize LeftIconSize() = 0;
    virtual QString TextName() = 0;
    virtual QString RightIconName() = 0;
    virtual QSize RightIconSize() = 0;

    void SetText(const QString& text);
    // An empty path drops the picture; a file that cannot be read keeps the previous one.
    void SetImage(const QString& path);
    void RefreshIcons();

    // The picture scaled into size (aspect kept), transparent outside the ellipse of size.
    static QImage RoundedImage(const QImage& source, const QSize& size);

signals:
    void LeftIconClicked();
    void TextClicked();
    void RightIconClicked();

private:
    TClickableLabel* leftIconLabel = nullptr;
    TClickableLabel* textLabel = nullptr;
    TClickableLabel* rightIconLabel = nullptr;
    std::unique_ptr<QImage> image;
};
