#pragma once

#include "player/TTextStyleSettings.h"

#include <QFrame>
#include <QList>
#include <QTextEdit>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TColorPicker;
class TPlainTextEdit;

// The text viewer's content: a tool bar (font family, size, encoding, text and background
// colour, search) above a read-only editor. It shows what the controller sends, restyles the
// editor, asks for another decoding, searches with highlights and takes a dropped file.
class TTextViewUI : public QFrame
{
    Q_OBJECT
public:
    static const int kMaxSearchResults = 100;

    explicit TTextViewUI(QWidget* parent = nullptr);

    void ApplyTextStyle();
    void ClearText();

    TPlainTextEdit* Editor() const { return m_editor; }
    QLineEdit* SearchField() const { return m_searchEdit; }
    QComboBox* EncodingBox() const { return m_encodingBox; }
    QComboBox* FontSizeBox() const { return m_fontSizeBox; }
    QComboBox* FontFamilyBox() const { return m_fontFamilyBox; }
    TColorPicker* TextColorButton() const { return m_textColorButton; }
    TColorPicker* BackgroundButton() const { return m_backgroundButton; }
    QPushButton* SearchButton() const { return m_searchButton; }
    const TTextStyleSettings& Settings() const { return m_settings; }

signals:
    void sigChangeTextCode(int index);
    void sigDragFileEnter(QString path, QString name);
    // A search is about to run: the whole text must be in the editor.
    void sigSearchStarting();

public slots:
    void OnEncodeTypeChange(int index);
    void OnShowText(QString text);
    // Appends a further piece of the same text, keeping the scroll position, cursor and highlights.
    void OnAppendText(QString text);
    void OnSearchText();
    void OnSetBackgroundColor();
    void OnSetForegroundColor();
    void OnSetFontFamily(int index);
    void OnSetFontSize(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateWidgets();
    void FillBoxes();
    QWidget* BuildToolBar();
    void ConnectWidgets();
    QColor PickColor(TColorPicker* button, const QColor& current);
    void FindNext();
    void FindAll(const QString& text);

    QPushButton* m_searchButton;
    TColorPicker* m_backgroundButton;
    TColorPicker* m_textColorButton;
    QComboBox* m_fontFamilyBox;
    QComboBox* m_fontSizeBox;
    QComboBox* m_encodingBox;
    QLineEdit* m_searchEdit;
    TPlainTextEdit* m_editor;
    QLabel* m_searchLabel;
    TTextStyleSettings m_settings;
    QList<QTextEdit::ExtraSelection> m_results;
    QString m_lastSearchText;
};
