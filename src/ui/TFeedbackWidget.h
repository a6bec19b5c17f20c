#pragma once

#include "ui/TFeedbackData.h"
#include "widgets/TStackedChildWidget.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

class QButtonGroup;
class QComboBox;
class QHttpMultiPart;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TTextEdit;

// The page "feedback": a feedback type, a text of up to 1024 characters, a phone number or an
// e-mail address and an optional JPEG or PNG picture, posted as one multipart form. The picture
// is read once when it is chosen; exactly the checked bytes are sent.
class TFeedbackWidget : public TStackedChildWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxTextLength = 1024;
    static constexpr qint64 kMaxPictureBytes = 2097152;

    explicit TFeedbackWidget(QWidget* parent = nullptr);
    ~TFeedbackWidget() override;

    TTextEdit* TextEdit() const { return m_text; }
    QComboBox* ContactTypeBox() const { return m_contactType; }
    QLineEdit* ContactEdit() const { return m_contact; }
    QLabel* ContentErrorLabel() const { return m_contentError; }
    QLabel* ContactErrorLabel() const { return m_contactError; }
    QPushButton* SetImageButton() const { return m_setImage; }
    QPushButton* SubmitButton() const { return m_submit; }
    QButtonGroup* TypeGroup() const { return m_typeGroup; }
    QLabel* PreviewLabel() const { return m_preview; }
    QWidget* MaskWidget() const { return m_mask; }
    QLabel* PictureHint() const { return m_hint; }
    QString PicturePath() const { return m_picturePath; }
    QString PictureFolder() const { return m_pictureFolder; }
    bool Pending() const { return m_pending != nullptr; }

public slots:
    void OnContentChanged();
    void OnContactTypeChanged(int index);
    void OnSetImageClicked();
    void OnSendBtnClicked();
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildHeader();
    QLayout* BuildCaptions();
    QLayout* BuildFields();
    QLayout* BuildTypeRow();
    QLayout* BuildContactRow();
    bool ValidateInput();
    bool RejectContact(const QString& text);
    // Reads and checks the chosen picture; false after telling the user why.
    bool TakePicture(const QString& path, QImage& image);
    void ShowPicture(const QImage& image);
    void CollectSubmissionFields();
    QHttpMultiPart* BuildBody();
    void ClearPicture();

    TFeedbackData m_data;
    QWidget* m_header = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    TTextEdit* m_text = nullptr;
    QLabel* m_contentError = nullptr;
    QComboBox* m_contactType = nullptr;
    QLineEdit* m_contact = nullptr;
    QLabel* m_contactError = nullptr;
    QPushButton* m_setImage = nullptr;
    QPushButton* m_submit = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_preview = nullptr;
    QWidget* m_mask = nullptr;
    QString m_pictureFolder;
    QString m_picturePath;
    QString m_pictureName;
    QByteArray m_pictureBytes;
    QString m_preedit;
    QHttpMultiPart* m_pending = nullptr;
};
