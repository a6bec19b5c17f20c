/*
 * Builds the text viewer's tool bar and read-only editor and turns the user's choices into signals
 * or a new style sheet. Text arrives through OnShowText and OnAppendText; style choices go into
 * m_settings and reach the editor through ApplyTextStyle. The encoding box reports a choice by
 * signal and follows an announced encoding through OnEncodeTypeChange. A search first asks for the
 * text still to come, then FindAll collects and highlights the matches, and FindNext steps through
 * them while the search text stays the same.
 */
#include "player/TTextViewUI.h"

#include "app/TAppFont.h"
#include "player/TColorPicker.h"
#include "player/TTextMessageBox.h"
#include "player/TextDocumentRoute.h"
#include "widgets/TPlainTextEdit.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Paired by position with kNamedSizes, 16 entries each: row 9, the settings' default, is "small
// four" at 16 pixels. The names are only marked for translation here; FillBoxes translates them
// with tr.
const char* const kSizeNames[] = {
    QT_TRANSLATE_NOOP("TTextViewUI", "size first"), QT_TRANSLATE_NOOP("TTextViewUI", "small first"),
    QT_TRANSLATE_NOOP("TTextViewUI", "size one"),   QT_TRANSLATE_NOOP("TTextViewUI", "small one"),
    QT_TRANSLATE_NOOP("TTextViewUI", "size two"),   QT_TRANSLATE_NOOP("TTextViewUI", "small two"),
    QT_TRANSLATE_NOOP("TTextViewUI", "size three"), QT_TRANSLATE_NOOP("TTextViewUI", "small three"),
    QT_TRANSLATE_NOOP("TTextViewUI", "size four"),  QT_TRANSLATE_NOOP("TTextViewUI", "small four"),
    QT_TRANSLATE_NOOP("TTextViewUI", "size five"),  QT_TRANSLATE_NOOP("TTextViewUI", "small five"),
    QT_TRANSLATE_NOOP("TTextViewUI", "size six"),   QT_TRANSLATE_NOOP("TTextViewUI", "small six"),
    QT_TRANSLATE_NOOP("TTextViewUI", "size seven"), QT_TRANSLATE_NOOP("TTextViewUI", "size eight"),
};
const int kNamedSizes[] = {56, 48, 34, 32, 29, 24, 21, 20, 18, 16, 14, 12, 10, 8, 7, 6};
// These rows follow the 16 named ones in the size box, so row 20 is kNumberSizes[4], 12 pixels.
const int kNumberSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 56, 72};
// The row number is the encoding index that sigChangeTextCode sends and OnEncodeTypeChange
// receives, so reordering the names would change what each one selects.
const char* const kEncodingNames[] = {
    "ANSI/ASCII", "UTF-8", "UTF-16", "UTF-16 Big Endian", "UTF-8 BOM", "UTF-16 BOM", "UTF-16 Big Endian BOM"};

} // namespace

TTextViewUI::TTextViewUI(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TTextViewUI"));
    setAcceptDrops(true);
    CreateWidgets();
    FillBoxes();
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(BuildToolBar());
    layout->addWidget(m_editor);
    ApplyTextStyle();
    // Connected last: the first item added to an empty combo box becomes current and emits
    // currentIndexChanged(0), which would overwrite the default family and size in m_settings
    // while the boxes are being filled.
    ConnectWidgets();
}

void TTextViewUI::CreateWidgets()
{
    m_searchLabel = new QLabel(this);
    m_searchLabel->setObjectName(QStringLiteral("SearchLbl"));
    m_searchLabel->setFixedSize(26, 26);
    // The button is a child of the label, so placing the label in the tool bar places both.
    m_searchButton = new QPushButton(m_searchLabel);
    m_searchButton->setObjectName(QStringLiteral("SearchBtn"));
    m_searchButton->setFixedSize(25, 25);
    m_searchButton->setFocusPolicy(Qt::NoFocus);
    m_searchButton->setCursor(Qt::PointingHandCursor);
    m_backgroundButton = new TColorPicker(this, 1);
    m_textColorButton = new TColorPicker(this, 0);
    const QList<QPair<TColorPicker*, QString>> pickers = {{m_backgroundButton, tr("BackgroundColor")},
                                                          {m_textColorButton, tr("TextColor")}};
    for (const auto& picker : pickers) {
        picker.first->setFlat(true);
        picker.first->setToolTip(picker.second);
        picker.first->setFocusPolicy(Qt::NoFocus);
        picker.first->setFixedSize(26, 26);
        picker.first->setCursor(Qt::PointingHandCursor);
    }
    // Each row holds the address of a member, a width, a tool tip and an object name; the loop
    // stores the new box through that address, so the three members are unset until it has run.
    const QList<std::tuple<QComboBox**, int, QString, QString>> boxes = {
        {&m_fontFamilyBox, 110, tr("FontFamily"), QStringLiteral("FontFamilyCombo")},
        {&m_fontSizeBox, 84, tr("FontSize"), QStringLiteral("FontSizeCombo")},
        {&m_encodingBox, 120, tr("FontStyle"), QStringLiteral("FontStyleCombo")}};
    for (const auto& box : boxes) {
        auto* combo = new QComboBox(this);
        combo->setFixedSize(std::get<1>(box), 26);
        combo->setToolTip(std::get<2>(box));
        combo->setObjectName(std::get<3>(box));
        combo->setInsertPolicy(QComboBox::NoInsert);
        *std::get<0>(box) = combo;
    }
    auto* sizeList = new QListView(m_fontSizeBox);
    sizeList->setObjectName(QStringLiteral("sizeInnerList"));
    m_fontSizeBox->setView(sizeList);
    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setAlignment(Qt::AlignLeft);
    m_searchEdit->setPlaceholderText(tr("Please input search content"));
    m_searchEdit->setObjectName(QStringLiteral("SearchLineEdit"));
    m_searchEdit->setFixedSize(190, 26);
    // The filter is installed on the search field and on the editor, so Return searches from
    // either of them.
    m_searchEdit->installEventFilter(this);
    m_editor = new TPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("TextEdit"));
    m_editor->setReadOnly(true);
    // Read-only still moves by keyboard: Ctrl+End reaches the last line.
    m_editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A viewer has nothing to undo; the history would double the memory of a large text.
    m_editor->setUndoRedoEnabled(false);
    m_editor->installEventFilter(this);
}

void TTextViewUI::FillBoxes()
{
    // The pixel size travels as item data, so ApplyTextStyle needs just the row and not the
    // translated name.
    for (int i = 0; i < 16; ++i)
        m_fontSizeBox->addItem(tr(kSizeNames[i]), kNamedSizes[i]);
    for (int pixels : kNumberSizes)
        m_fontSizeBox->addItem(QString::number(pixels), pixels);
    // Must follow the filling, as a row that does not exist yet cannot be made current.
    m_fontSizeBox->setCurrentIndex(m_settings.fontSizeIndex);
    for (int i = 0; i < 7; ++i) {
        const QString name = QString::fromLatin1(kEncodingNames[i]);
        m_encodingBox->addItem(name, i);
        m_encodingBox->setItemData(i, name, Qt::ToolTipRole);
    }
    const QStringList families = QFontDatabase().families();
    for (const QString& family : families) {
        m_fontFamilyBox->addItem(family);
        m_fontFamilyBox->setItemData(m_fontFamilyBox->count() - 1, family, Qt::ToolTipRole);
    }
    // The box shows the face the text is drawn in: the setting's family, or its installed stand-in.
    const int shown = m_fontFamilyBox->findText(TAppFont::InstalledFace(m_settings.fontFamily), Qt::MatchFixedString);
    // With no match the box stays on its first family, while m_settings keeps the family it had.
    if (shown >= 0)
        m_fontFamilyBox->setCurrentIndex(shown);
    // A combo box's default delegate may ignore style sheet rules for the list's items; a
    // QStyledItemDelegate draws by them.
    m_fontFamilyBox->setItemDelegate(new QStyledItemDelegate(m_fontFamilyBox));
    m_encodingBox->setItemDelegate(new QStyledItemDelegate(m_encodingBox));
}

QWidget* TTextViewUI::BuildToolBar()
{
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setFixedHeight(50);
    auto* layout = new QHBoxLayout(bar);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : {static_cast<QWidget*>(m_fontFamilyBox), static_cast<QWidget*>(m_fontSizeBox),
                            static_cast<QWidget*>(m_encodingBox), static_cast<QWidget*>(m_textColorButton),
                            static_cast<QWidget*>(m_backgroundButton), static_cast<QWidget*>(m_searchEdit)}) {
        layout->addSpacing(10);
        layout->addWidget(widget);
    }
    // No spacing is added before the label, so the search button sits right against the search
    // field; the stretch after it keeps everything to the left.
    layout->addWidget(m_searchLabel);
    layout->addStretch(1);
    return bar;
}

void TTextViewUI::ConnectWidgets()
{
    connect(m_backgroundButton, &QPushButton::clicked, this, &TTextViewUI::OnSetBackgroundColor);
    connect(m_textColorButton, &QPushButton::clicked, this, &TTextViewUI::OnSetForegroundColor);
    connect(m_fontFamilyBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TTextViewUI::OnSetFontFamily);
    connect(m_fontSizeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TTextViewUI::OnSetFontSize);
    // Signal to signal: the chosen row goes out unchanged as the encoding index, and nothing is
    // stored here.
    connect(m_encodingBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TTextViewUI::sigChangeTextCode);
    connect(m_searchButton, &QPushButton::clicked, this, &TTextViewUI::OnSearchText);
}

void TTextViewUI::ApplyTextStyle()
{
    // The size comes from the box's item data, so the boxes must be filled before the first call.
    // Row 9 gives 16, hence "font-size: 16px".
    const int pixels = m_fontSizeBox->itemData(m_settings.fontSizeIndex).toInt();
    QString sheet = QStringLiteral("QPlainTextEdit{ border: 1px solid #7c7f89; ");
    sheet += QStringLiteral("color: %1; ").arg(m_settings.text.name());
    sheet += QStringLiteral("background-color: %1; ").arg(m_settings.background.name());
    sheet += QStringLiteral("font-size: %1px; ").arg(pixels);
    sheet += QStringLiteral("font-family: '%1'; ").arg(m_settings.fontFamily);
    sheet += m_settings.bold ? QStringLiteral("font-weight: bold; ") : QStringLiteral("font-weight: normal; ");
    sheet += m_settings.italic ? QStringLiteral("font-style: italic; ") : QStringLiteral("font-style: normal; ");
    sheet += m_settings.underline ? QStringLiteral("text-decoration: underline; ")
                                  : QStringLiteral("text-decoration: none; ");
    sheet += QStringLiteral("}");
    // Replaces the editor's whole style sheet, which is why each call writes out every setting and
    // not just the changed one.
    m_editor->setStyleSheet(sheet);
}

void TTextViewUI::ClearText()
{
    m_editor->clear();
}

void TTextViewUI::OnSetFontFamily(int index)
{
    m_settings.fontFamily = m_fontFamilyBox->itemText(index);
    ApplyTextStyle();
}

void TTextViewUI::OnSetFontSize(int index)
{
    m_settings.fontSizeIndex = index;
    ApplyTextStyle();
}

// Below the button's lower-left corner; an unchanged or invalid answer changes nothing.
QColor TTextViewUI::PickColor(TColorPicker* button, const QColor& current)
{
    // The button's lower-left corner is taken to this widget's coordinates first, then to screen
    // coordinates for the popup.
    const QPoint corner = button->mapTo(this, QPoint(0, button->height()));
    const QColor chosen = button->ShowPopup(current, mapToGlobal(corner));
    return chosen.isValid() ? chosen : current;
}

void TTextViewUI::OnSetForegroundColor()
{
    const QColor color = PickColor(m_textColorButton, m_settings.text);
    // PickColor returns the current color when nothing valid was chosen, so a cancelled choice
    // does not restyle the editor.
    if (color != m_settings.text) {
        m_settings.text = color;
        ApplyTextStyle();
    }
}

void TTextViewUI::OnSetBackgroundColor()
{
    const QColor color = PickColor(m_backgroundButton, m_settings.background);
    if (color != m_settings.background) {
        m_settings.background = color;
        ApplyTextStyle();
    }
}

void TTextViewUI::OnShowText(QString text)
{
    // Replaces the whole document and puts the cursor at its start; later pieces of the same text
    // come through OnAppendText.
    m_editor->setPlainText(text);
}

void TTextViewUI::OnAppendText(QString text)
{
    if (text.isEmpty())
        return;
    // The reader may have scrolled or selected while the text is still arriving, so scroll
    // position and selection are saved here and put back below.
    QScrollBar* bar = m_editor->verticalScrollBar();
    const int scroll = bar->value();
    const int anchor = m_editor->textCursor().anchor();
    const int position = m_editor->textCursor().position();
    // A separate cursor inserts the text exactly as it comes. appendPlainText would start a new
    // paragraph: after "a\n" the piece "b" would then stand below an empty line.
    QTextCursor end(m_editor->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    // The editor's cursor at the old end would have moved along with the insertion.
    const QTextCursor moved = m_editor->textCursor();
    // With the cursor at 6, the end of a 6-character text, inserting 4 characters carries it to
    // 10; it is set back to 6.
    if (moved.anchor() != anchor || moved.position() != position) {
        QTextCursor restored(m_editor->document());
        // The anchor is set first and the position moved with KeepAnchor, which also restores a
        // selection made backwards.
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        m_editor->setTextCursor(restored);
    }
    // Comes last because setting the text cursor may scroll the editor to it.
    bar->setValue(scroll);
}

void TTextViewUI::OnEncodeTypeChange(int index)
{
    // Matches belong to the text as it was decoded before; forgetting the words makes the next
    // search for them run FindAll again.
    m_lastSearchText.clear();
    // If the row changes, this emits sigChangeTextCode in turn; TTextControl ignores such a
    // request while it is announcing. An unchanged row emits nothing.
    m_encodingBox->setCurrentIndex(index);
}

void TTextViewUI::OnSearchText()
{
    // Emitted before the cursor and the document are used, so a directly connected receiver can
    // append the rest of the text in time to be searched.
    emit sigSearchStarting();
    // Collapse the selection at its end first: on a selection, moving right only collapses it.
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(cursor.selectionEnd());
    cursor.movePosition(QTextCursor::NextCharacter);
    m_editor->setTextCursor(cursor);
    const QString text = m_searchEdit->text();
    // With the focus in the editor the match shows as an active selection, and Return there goes
    // on to the next search step.
    m_editor->setFocus();
    if (text == m_lastSearchText)
        FindNext();
    else
        FindAll(text);
}

void TTextViewUI::FindNext()
{
    const QTextCursor current = m_editor->textCursor();
    for (const QTextEdit::ExtraSelection& result : qAsConst(m_results)) {
        // A match's cursor stands at its end, and FindAll stores matches in document order, so the
        // first larger position wins. With matches ending at 5, 20 and 40, a cursor moved on from
        // 5 to 6 selects the one at 20.
        if (result.cursor.position() > current.position()) {
            m_editor->setTextCursor(result.cursor);
            break;
        }
    }
    // An unmoved cursor means that no match lies further on, so the search wraps round to the
    // first one.
    if (m_editor->textCursor() == current && !m_results.isEmpty())
        m_editor->setTextCursor(m_results.first().cursor);
}

void TTextViewUI::FindAll(const QString& text)
{
    m_lastSearchText = text;
    m_results.clear();
    QTextDocument* document = m_editor->document();
    QTextCharFormat format;
    // Full yellow cannot get brighter, so lighter(130) lowers its saturation instead: a paler
    // yellow, with blue raised from 0 to about 76.
    format.setBackground(QColor(255, 255, 0).lighter(130));
    // The search starts at the top of the document, wherever the cursor is. An empty text gives a
    // null cursor, so the loop is skipped and the old highlights are removed at the end.
    QTextCursor found = text.isEmpty() ? QTextCursor() : document->find(text, QTextCursor(document));
    while (!found.isNull()) {
        const bool repeated = std::any_of(
            m_results.cbegin(), m_results.cend(),
            [&](const QTextEdit::ExtraSelection& r) { return r.cursor == found && r.format == format; });
        if (repeated)
            break;
        // Tested before a match is stored, so the message appears only when there is one match
        // more than the limit; exactly as many as the limit pass silently.
        if (m_results.size() >= kMaxSearchResults) {
            TTextMessageBox::Information(this, tr("prompt"), tr("At most display 100 found records!"));
            break;
        }
        QTextEdit::ExtraSelection result;
        result.cursor = found;
        result.format = format;
        m_results.append(result);
        // Each search goes on from the end of the last match, so matches do not overlap: "aa" in
        // "aaaa" is found twice, ending at 2 and 4.
        found = document->find(text, found);
    }
    if (!m_results.isEmpty())
        m_editor->setTextCursor(m_results.first().cursor);
    // Also called with an empty list, which takes away the highlights of the search before.
    m_editor->setExtraSelections(m_results);
}

bool TTextViewUI::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_searchEdit || watched == m_editor) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
        OnSearchText();
    // Return is not consumed by the search; the event goes on to the base class and the watched
    // widget.
    return QFrame::eventFilter(watched, event);
}

// Escape stays here, so the player page's full screen is left as it is.
void TTextViewUI::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // An accepted key event is not passed on to the parent widget.
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TTextViewUI::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts whatever is dragged in; dropEvent decides what to do with it.
    event->acceptProposedAction();
}

// Local files only: a text the viewer shows goes to the controller, an office document to the
// office viewer; anything else is not read.
void TTextViewUI::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Exactly one item is taken: dropping two files at once opens neither.
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return;
    const QFileInfo info(urls.first().toLocalFile());
    if (!info.isFile())
        return;
    if (IsViewableTextSuffix(info.suffix()))
        emit sigDragFileEnter(info.filePath(), info.fileName());
    else
        OpenOfficeFile(info.filePath());
}
