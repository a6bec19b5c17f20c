/*
 * Lays out the feedback form, checks the input and posts it, with an optional picture, as a
 * multipart request. A submission runs through ValidateInput, CollectSubmissionFields and
 * BuildBody in that order, and its outcome arrives in OnRequestFinished. m_pending is both the
 * body in flight and the mark that blocks a second submission. The picture is held as the bytes
 * that passed TakePicture, and a non-empty m_picturePath means one is attached. The preview, its
 * mask and the hint lie over the page outside the layouts, so the code places them itself.
 */
#include "ui/TFeedbackWidget.h"
#include "ui/PictureFolder.h"

#include "app/AppVersion.h"
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "libcoretools/TZAVUploadFile.h"
#include "platform/SystemInfo.h"
#include "widgets/TBubbleDialog.h"
#include "widgets/THLineWidget.h"
#include "widgets/TMessageDialog.h"
#include "widgets/TTextEdit.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHttpMultiPart>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
// Without a parent, the label gets one when the layout it is added to is installed on a widget.
QLabel* NewLabel(const QString& text, const QString& name, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Captions and fields both start from this column, so neither side has margins or spacing that
// would shift it against the other.
QVBoxLayout* Column()
{
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return column;
}

// The whole text has to match, not just a part of it: a valid number with one more character after
// it is refused.
bool Matches(const QString& pattern, const QString& text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}
} // namespace

TFeedbackWidget::TFeedbackWidget(QWidget* parent) : TStackedChildWidget(parent)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(30, 0, 0, 0);
    page->setSpacing(0);
    page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    page->addWidget(BuildHeader());
    auto* form = new QHBoxLayout();
    form->setContentsMargins(0, 15, 0, 0);
    form->setSpacing(10);
    form->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->addLayout(BuildCaptions());
    form->addLayout(BuildFields());
    page->addLayout(form);

    // The hint belongs to no layout and stays hidden until showEvent can work out its place.
    m_hint = NewLabel(tr("Picture muse be less than 2MB and of jpg,png format."), QStringLiteral("CommonGrayLabel"),
                      this);
    m_hint->setFixedSize(400, 22);
    m_hint->hide();

    connect(m_text, &QTextEdit::textChanged, this, &TFeedbackWidget::OnContentChanged);
    connect(m_contactType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TFeedbackWidget::OnContactTypeChanged);
    connect(m_setImage, &QPushButton::clicked, this, &TFeedbackWidget::OnSetImageClicked);
    connect(m_submit, &QPushButton::clicked, this, &TFeedbackWidget::OnSendBtnClicked);
    // The manager's signal reports requests of other pages as well, which is why the handler
    // compares the requester.
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this, &TFeedbackWidget::OnRequestFinished);
    // Added after the connection on purpose: the first item moves the index from -1 to 0, which
    // runs OnContactTypeChanged and sets the phone placeholder. The order also fixes the meaning
    // of the index, 0 for phone and 1 for email.
    m_contactType->addItem(tr("Phone"));
    m_contactType->addItem(tr("Email"));

    m_pictureFolder = PictureStartFolder();
    // These values stay the same for the life of the page; CollectSubmissionFields fills those
    // that depend on the form or the machine's current state.
    m_data.source = 5;
    m_data.os = 0;
    m_data.version = QLatin1String(kTaveloVersion);
    m_data.osstring = QString::fromStdString(platform::OsName());
}

TFeedbackWidget::~TFeedbackWidget()
{
    // The reply still reads the body, and its Finished no longer names this page: the body goes
    // with the request manager, whose replies end before its children.
    if (m_pending)
        m_pending->setParent(THttpRequestManager::Instance());
}

// Only the height is fixed here; resizeEvent keeps the width in step with the page.
QWidget* TFeedbackWidget::BuildHeader()
{
    m_header = new QWidget(this);
    m_header->setFixedHeight(50);
    auto* box = new QVBoxLayout(m_header);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    QLabel* title = NewLabel(tr("Feedback"), QStringLiteral("CommonTitleLabel"));
    title->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    box->addWidget(title);
    box->addSpacing(10);
    box->addWidget(new THLineWidget(m_header));
    return m_header;
}

// Each number is the gap in pixels below its caption, meant to bring the next caption level with
// its field. The 253, for example, passes the text box, which is 250 high, so a height changed in
// BuildFields needs a change here too.
QLayout* TFeedbackWidget::BuildCaptions()
{
    QVBoxLayout* column = Column();
    // The red star marks what has to be filled in; the picture caption goes without it because a
    // picture is optional.
    const QString star = QStringLiteral("<font color=#c62f2f>*</font> ");
    const QList<QPair<QString, int>> captions = {{star + tr("Types of feedback:"), 17},
                                                 {star + tr("Contents of feedback:"), 253},
                                                 {star + tr("Contact:"), 35},
                                                 {tr("Picture:"), 0}};
    for (const auto& caption : captions) {
        QLabel* label = NewLabel(caption.first, QStringLiteral("CommonGrayLabel"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(label);
        if (caption.second > 0)
            column->addSpacing(caption.second);
    }
    return column;
}

QLayout* TFeedbackWidget::BuildTypeRow()
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->setAlignment(Qt::AlignLeft);
    m_typeGroup = new QButtonGroup(this);
    m_typeGroup->setExclusive(true);
    const QStringList types = {tr("About products"), tr("Program error"), tr("Else")};
    for (int id = 0; id < types.size(); ++id) {
        auto* button = new QRadioButton(types.at(id));
        button->setObjectName(QStringLiteral("CommonRadioButton"));
        button->setFixedHeight(20);
        // The first type starts checked, and in an exclusive group a click cannot uncheck it
        // without checking another, so a type is chosen from the start.
        button->setChecked(id == 0);
        m_typeGroup->addButton(button, id);
        row->addWidget(button);
    }
    return row;
}

QLayout* TFeedbackWidget::BuildContactRow()
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignLeft);
    m_contactType = new QComboBox();
    m_contactType->setObjectName(QStringLiteral("CommonComboBox"));
    m_contactType->setFixedSize(100, 30);
    m_contactType->setView(new QListView());
    m_contact = new QLineEdit();
    m_contact->setObjectName(QStringLiteral("CommonLineEdit"));
    m_contact->setFixedSize(238, 30);
    row->addWidget(m_contactType);
    row->addWidget(m_contact);
    return row;
}

// The widgets are made without a parent and become children of the page when the constructor adds
// the form to the page layout.
QLayout* TFeedbackWidget::BuildFields()
{
    QVBoxLayout* column = Column();
    column->addLayout(BuildTypeRow());
    column->addSpacing(21);
    m_text = new TTextEdit();
    m_text->setObjectName(QStringLiteral("CommonTextEdit"));
    m_text->verticalScrollBar()->setObjectName(QStringLiteral("CommonScrollBar"));
    m_text->setFixedSize(470, 250);
    m_text->setPlaceholderText(tr("Your advice and suggestions will help us grow"));
    // The filter lets eventFilter see the input method's composing text before the text box
    // handles it.
    m_text->installEventFilter(this);
    column->addWidget(m_text);
    column->addSpacing(3);
    m_contentError = NewLabel(QString(), QStringLiteral("CommonSmallRedLabel"));
    // The fixed size keeps the space while the label is empty, so a message does not push the
    // fields below it down.
    m_contentError->setFixedSize(200, 17);
    column->addWidget(m_contentError);
    column->addSpacing(3);
    column->addLayout(BuildContactRow());
    column->addSpacing(3);
    m_contactError = NewLabel(QString(), QStringLiteral("CommonSmallRedLabel"));
    m_contactError->setFixedSize(200, 17);
    column->addWidget(m_contactError);
    column->addSpacing(3);
    m_setImage = new QPushButton();
    m_setImage->setObjectName(QStringLiteral("SetImageButton"));
    m_setImage->setFixedSize(101, 101);
    column->addWidget(m_setImage);
    column->addSpacing(30);
    m_submit = new QPushButton(tr("Submit"));
    m_submit->setObjectName(QStringLiteral("CommonBlueButton"));
    m_submit->setFixedSize(80, 28);
    column->addWidget(m_submit);
    return column;
}

// Cuts the text to kMaxTextLength after each change. setPlainText emits textChanged again, but the
// nested call finds the text within the limit and does not cut once more.
void TFeedbackWidget::OnContentChanged()
{
    const QString text = m_text->toPlainText();
    if (text.size() > kMaxTextLength) {
        QTextCursor cursor = m_text->textCursor();
        // setPlainText puts the cursor back at the start, so its place is saved first, held within
        // the shortened text and then restored.
        const int position = qMin(cursor.position(), kMaxTextLength);
        m_text->setPlainText(text.left(kMaxTextLength));
        cursor = m_text->textCursor();
        cursor.setPosition(position);
        m_text->setTextCursor(cursor);
    }
    // While an input method is composing, the text still counts as empty; without this the
    // placeholder would be drawn beneath the characters being composed.
    if (m_text->toPlainText().isEmpty())
        m_text->setPlaceholderText(m_preedit.isEmpty() ? tr("Your advice and suggestions will help us grow")
                                                       : QString());
}

void TFeedbackWidget::OnContactTypeChanged(int index)
{
    if (index == 0)
        m_contact->setPlaceholderText(tr("Please enter your phone"));
    else if (index == 1)
        m_contact->setPlaceholderText(tr("Please enter your email"));
    // The old contact is kept but selected, so typing replaces it.
    m_contact->selectAll();
    m_contact->setFocus();
}

// Checks from cheap to costly: size and suffix first, then a bounded read, the format found in the
// content and a full decode. The members are set only after all of them pass, so a refused file
// leaves the earlier picture attached. On success the decoded picture is in the image argument,
// and the caller sets m_picturePath.
bool TFeedbackWidget::TakePicture(const QString& path, QImage& image)
{
    const QFileInfo info(path);
    // A missing file also has size 0 and ends here. The comma in the return shows the message and
    // then yields false.
    if (info.size() == 0)
        return TBubbleDialog::ShowFailure(tr("Invalid image"), this), false;
    if (info.size() > kMaxPictureBytes)
        return TBubbleDialog::ShowFailure(tr("Image size cannot be lager than 2MB"), this), false;
    const QString suffix = info.suffix().toLower();
    // The suffix is compared in lower case, so "JPG" passes, while "jpeg" is refused even though
    // its content would be accepted.
    if (suffix != QLatin1String("jpg") && suffix != QLatin1String("png"))
        return TBubbleDialog::ShowFailure(tr("Invalid image"), this), false;
    // Read once: what was checked is what is sent, whatever happens to the path later.
    TZAVUploadFile file;
    // The limit applies again while reading, since the file may have grown after the check above.
    const TZAVUploadFile::ERead read = TZAVUploadFile::Read(path, kMaxPictureBytes, file);
    if (read == TZAVUploadFile::ERead::TooLarge)
        return TBubbleDialog::ShowFailure(tr("Image size cannot be lager than 2MB"), this), false;
    if (read != TZAVUploadFile::ERead::Read || file.data.isEmpty())
        return TBubbleDialog::ShowFailure(tr("Invalid image"), this), false;
    // The buffer works on file.data itself and not on a copy, so the array must stay unchanged
    // while the reader is in use.
    QBuffer buffer(&file.data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The content decides, not the suffix: a GIF renamed to ".png" is recognised as a GIF and
    // refused.
    reader.setDecideFormatFromContent(true);
    QByteArray format = reader.format().toLower();
    // Qt calls the format "jpeg"; it is brought to the spelling used in the comparisons below.
    if (format == "jpeg")
        format = "jpg";
    if (format != "jpg" && format != "png")
        return TBubbleDialog::ShowFailure(tr("Invalid image"), this), false;
    // A correct header is not enough: decoding the data turns away files whose picture cannot be
    // loaded.
    if (!image.loadFromData(file.data, format == "jpg" ? "JPEG" : "PNG"))
        return TBubbleDialog::ShowFailure(tr("Invalid image"), this), false;
    m_pictureName = file.fileName;
    m_pictureBytes = file.data;
    return true;
}

void TFeedbackWidget::OnSetImageClicked()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Select image"), m_pictureFolder,
                                                      tr("Images") + QStringLiteral(" (*.JPG *.PNG)"));
    // A cancelled dialog returns an empty path and leaves the current picture as it is.
    if (path.isEmpty())
        return;
    // Remembered before the check, so the next dialog opens in this folder even if the file is
    // refused.
    m_pictureFolder = QFileInfo(path).absolutePath();
    QImage image;
    if (!TakePicture(path, image))
        return;
    // Only the preview is scaled, and it keeps its proportions: 200 by 100 becomes 101 by 50 on
    // the button of 101 by 101. The bytes to be sent stay unscaled.
    ShowPicture(image.scaled(m_setImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Set last, because a non-empty path tells BuildBody and eventFilter that a picture is
    // attached.
    m_picturePath = path;
}

// Covers the picture button with the preview. The preview and its mask are made for the first
// picture and reused afterwards; ClearPicture only hides them.
void TFeedbackWidget::ShowPicture(const QImage& image)
{
    // The preview is a child of the page, so the button's position is converted to page
    // coordinates.
    const QRect place(m_setImage->mapTo(this, QPoint(0, 0)), m_setImage->size());
    if (!m_preview) {
        m_preview = new QLabel(this);
        m_preview->setGeometry(place);
        m_preview->setAlignment(Qt::AlignCenter);
        QPalette palette = m_preview->palette();
        // The white background hides the button where the scaled picture leaves a margin.
        palette.setColor(QPalette::Window, Qt::white);
        m_preview->setPalette(palette);
        m_preview->setAutoFillBackground(true);
        m_preview->installEventFilter(this);
        m_mask = new QWidget(this);
        m_mask->setObjectName(QStringLiteral("MaskWidget"));
        m_mask->setGeometry(place);
        m_mask->setCursor(Qt::PointingHandCursor);
        QLabel* remove = NewLabel(tr("Remove"), QStringLiteral("CommonWhiteLabel"), m_mask);
        remove->setFixedSize(place.size());
        remove->setAlignment(Qt::AlignCenter);
        m_mask->installEventFilter(this);
        m_mask->hide();
    }
    m_preview->setPixmap(QPixmap::fromImage(image));
    m_preview->show();
    // The mask is raised after the preview and so lies above it; once shown, it receives the mouse
    // in the preview's place.
    m_preview->raise();
    m_mask->raise();
}

// Also works before the first picture, when the preview and the mask do not exist yet. The folder
// is kept for the next dialog.
void TFeedbackWidget::ClearPicture()
{
    m_picturePath.clear();
    m_pictureName.clear();
    m_pictureBytes.clear();
    if (m_mask)
        m_mask->hide();
    if (m_preview)
        m_preview->hide();
}

// Entering the preview shows the "Remove" mask, which then covers it. From there, releasing the
// mouse on the mask drops the picture and leaving it hides the mask again. The events are only
// observed and still go on to the base class.
bool TFeedbackWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (m_mask && watched == m_mask) {
        if (event->type() == QEvent::MouseButtonRelease)
            ClearPicture();
        else if (event->type() == QEvent::Leave)
            m_mask->hide();
    } else if (watched == m_text && event->type() == QEvent::InputMethod) {
        // Stored before the text box handles the event, so OnContentChanged already sees the
        // current composing text.
        m_preedit = static_cast<QInputMethodEvent*>(event)->preeditString();
    } else if (m_preview && watched == m_preview && event->type() == QEvent::Enter) {
        if (m_mask && !m_picturePath.isEmpty())
            m_mask->show();
    }
    return TStackedChildWidget::eventFilter(watched, event);
}

// Returns false so that ValidateInput can report the error and end in one statement.
bool TFeedbackWidget::RejectContact(const QString& text)
{
    m_contactError->setText(text);
    m_contact->selectAll();
    m_contact->setFocus();
    return false;
}

// Stops at the first problem and puts the focus on its field. Both messages are cleared first, so
// one from an earlier attempt does not remain beside a corrected field.
bool TFeedbackWidget::ValidateInput()
{
    m_contentError->clear();
    m_contactError->clear();
    // Text made only of white space counts as empty, though accepted text is sent untrimmed.
    if (m_text->toPlainText().trimmed().isEmpty()) {
        m_contentError->setText(tr("Please enter your feedback"));
        m_text->selectAll();
        m_text->setFocus();
        return false;
    }
    const bool email = m_contactType->currentIndex() == 1;
    const QString contact = m_contact->text();
    if (contact.isEmpty())
        return RejectContact(email ? tr("Email can't be empty") : tr("Cellhone No can't be empty"));
    if (email && !Matches(QStringLiteral("^(\\w)+(\\.\\w+)*@(\\w)+((\\.\\w+)+)$"), contact))
        return RejectContact(tr("Invalid email address"));
    // A phone number is a 1 followed by ten digits, eleven in all.
    if (!email && !Matches(QStringLiteral("^1[0-9]{10}$"), contact))
        return RejectContact(tr("Invalid phone number"));
    return true;
}

// Call it after ValidateInput, as it copies the fields unchecked. m_data outlives a submission, so
// the contact field not in use is emptied; otherwise a phone number from a failed attempt could go
// out with an email.
void TFeedbackWidget::CollectSubmissionFields()
{
    const bool email = m_contactType->currentIndex() == 1;
    m_data.phone = email ? QString() : m_contact->text();
    m_data.mail = email ? m_contact->text() : QString();
    m_data.string = m_text->toPlainText();
    m_data.qqnumber.clear();
    QScreen* shown = screen();
    const QSize size = shown ? shown->size() : QSize();
    // A screen of 1920 by 1080 gives "1920*1080"; without a screen the default QSize gives
    // "-1*-1".
    m_data.resolution = QStringLiteral("%1*%2").arg(size.width()).arg(size.height());
    // Measures the space available on the root volume, not its capacity. Dividing by 2 to the 30th
    // gives GiB, so 53687091200 bytes become 50, and the cast keeps the fraction.
    const double gib = static_cast<double>(QStorageInfo(QDir::rootPath()).bytesAvailable()) / (1 << 30);
    m_data.disksize = QStringLiteral("%1").arg(gib);
    QAbstractButton* checked = m_typeGroup->checkedButton();
    // The type goes out as the button's label, so its wording follows the language of the
    // interface.
    m_data.type = checked ? checked->text() : QString();
}

// The caller owns the returned body. The "content" part with the JSON is always there; the "file"
// part is added only when a picture is attached.
QHttpMultiPart* TFeedbackWidget::BuildBody()
{
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart content;
    content.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"content\""));
    content.setBody(m_data.ToJson());
    body->append(content);
    if (!m_picturePath.isEmpty()) {
        QHttpPart file;
        // The name stands between quotes in a header, so it passes through HeaderSafeName first.
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\";filename=\"%1\"")
                           .arg(TZAVUploadFile::HeaderSafeName(m_pictureName)));
        file.setBody(m_pictureBytes);
        body->append(file);
    }
    return body;
}

void TFeedbackWidget::OnSendBtnClicked()
{
    // One submission at a time: m_pending is cleared when the reply arrives or when Post refuses
    // the request.
    if (m_pending) {
        TBubbleDialog::ShowFailure(tr("Submitting,please wait"), this);
        return;
    }
    if (!ValidateInput())
        return;
    CollectSubmissionFields();
    m_pending = BuildBody();
    const QString url = TCommonApp::Instance()->GetFeedbackServer() + QStringLiteral("/feedback/clientdata");
    // Passing this page as the requester lets OnRequestFinished recognise its own reply. If Post
    // returns false, the body is deleted here; otherwise it has to live until the reply has
    // finished.
    if (!THttpRequestManager::Instance()->Post(this, url, m_pending)) {
        delete m_pending;
        m_pending = nullptr;
        TBubbleDialog::ShowFailure(tr("Submit fail"), this);
    }
}

void TFeedbackWidget::OnRequestFinished(QObject* requester, QString, QNetworkReply::NetworkError error, QString,
                                        int statusCode, QByteArray data)
{
    // Skips the replies to other requesters, and any that arrive while this page has nothing
    // pending.
    if (requester != this || !m_pending)
        return;
    // Deleted later because the reply may still refer to the body while this signal is being
    // delivered. Clearing the pointer at once lets the user submit again.
    m_pending->deleteLater();
    m_pending = nullptr;
    QJsonParseError parse{};
    // Data that is no JSON object counts as a failure. In an object, a status that is missing or
    // not a number reads as 0.
    const QJsonDocument document = QJsonDocument::fromJson(data, &parse);
    // The body alone does not say the server took it: a 500 may carry {"status":0}.
    const bool taken = error == QNetworkReply::NoError && statusCode >= 200 && statusCode < 300
                       && parse.error == QJsonParseError::NoError && document.isObject()
                       && document.object().value(QStringLiteral("status")).toInt(0) == 0;
    // After a failure the text, contact and picture stay in place for another try.
    if (!taken) {
        TBubbleDialog::ShowFailure(tr("Submit fail"), this);
        return;
    }
    TMessageDialog::Prompt(tr("Submit success,we will take care of your feedback as soon as possible"), this);
    // The form is emptied before the page is closed, so it is blank if the same page is shown
    // again.
    m_text->clear();
    m_contact->clear();
    ClearPicture();
    emit TSignalBridgeManager::Instance()->CloseCurrentPage();
}

void TFeedbackWidget::resizeEvent(QResizeEvent* event)
{
    // The 60 is the page's left margin of 30 and the same space on the right: a page 800 wide gets
    // a header of 740.
    m_header->setFixedWidth(width() - 60);
    TStackedChildWidget::resizeEvent(event);
}

// The hint is placed here because the button's position is not settled in the constructor. That
// happens once: after show() the hint no longer counts as hidden, and later calls return early.
void TFeedbackWidget::showEvent(QShowEvent* event)
{
    TStackedChildWidget::showEvent(event);
    m_text->setFocus();
    if (!m_hint->isHidden())
        return;
    const QPoint at = m_setImage->mapTo(this, QPoint(0, 0));
    // Puts the hint 10 pixels right of the button and near its lower edge: with heights of 101 and
    // 22 it starts 82 pixels down and ends 3 below the button.
    m_hint->move(at + QPoint(m_setImage->width() + 10, m_setImage->height() - m_hint->height() + 3));
    m_hint->show();
}
