// The dialog driver against plain modal dialogs: it answers the next dialog inside its modal
// loop, finds children by object name and text, gives up on a dialog that never comes, and
// answers dialogs opened one after the other.
#include "tests/support/TDialogDriver.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// A dialog with an edit, two buttons of one name and a label that echoes the edit.
class TSampleDialog : public QDialog
{
public:
    explicit TSampleDialog(const QString& name)
    {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit"));
        auto* echo = new QLabel(this);
        echo->setObjectName(QStringLiteral("Echo"));
        connect(edit, &QLineEdit::textEdited, echo, &QLabel::setText);
        for (const char* text : {"No", "Yes"}) {
            auto* button = new QPushButton(QLatin1String(text), this);
            button->setObjectName(QStringLiteral("Button"));
            connect(button, &QPushButton::clicked, this, [this, button] {
                answer = button->text();
                accept();
            });
            layout->addWidget(button);
        }
        layout->addWidget(edit);
        layout->addWidget(echo);
    }
    QLineEdit* edit = nullptr;
    QString answer;
};
} // namespace

class TestDialogDriver : public QObject
{
    Q_OBJECT
private slots:
    void answersInsideTheModalLoop();
    void aDialogThatNeverComesIsAFailure();
    void dialogsOneAfterTheOther();
};

void TestDialogDriver::answersInsideTheModalLoop()
{
    TDialogDriver driver;
    QString echoed;
    driver.Expect(QStringLiteral("Ask"), [&](TDialogDriver& d) {
        QVERIFY(d.Type(QStringLiteral("Edit"), QStringLiteral("alice")));
        echoed = d.Text(QStringLiteral("Echo"));
        QVERIFY(d.Click(QStringLiteral("Button"), QStringLiteral("Yes")));
    });
    TSampleDialog dialog(QStringLiteral("Ask"));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.answer, QStringLiteral("Yes"));
    QCOMPARE(dialog.edit->text(), QStringLiteral("alice"));
    QCOMPARE(echoed, QStringLiteral("alice"));
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(driver.Answered(), QStringList{QStringLiteral("Ask")});
}

void TestDialogDriver::aDialogThatNeverComesIsAFailure()
{
    TDialogDriver driver;
    bool ran = false;
    driver.Expect(
        QStringLiteral("TNoSuchDialog"), [&](TDialogDriver&) { ran = true; }, 100);
    // A dialog of another name is not taken for it.
    TSampleDialog other(QStringLiteral("Other"));
    QTimer::singleShot(300, &other, &QDialog::reject);
    other.exec();
    QVERIFY(!driver.WaitDone(1000));
    QVERIFY(!ran);
    QVERIFY(driver.Failure().contains(QLatin1String("TNoSuchDialog")));
}

void TestDialogDriver::dialogsOneAfterTheOther()
{
    TDialogDriver driver;
    // By class name: QDialog matches every dialog; each one is answered once.
    driver.Expect(QStringLiteral("QDialog"),
                  [](TDialogDriver& d) { d.Click(QStringLiteral("Button"), QStringLiteral("No")); });
    driver.Expect(QStringLiteral("Second"), [](TDialogDriver& d) { d.Close(); });
    QStringList answers;
    QTimer::singleShot(0, this, [&] {
        TSampleDialog first(QStringLiteral("First"));
        first.exec();
        answers << first.answer;
        TSampleDialog second(QStringLiteral("Second"));
        answers << QString::number(second.exec());
    });
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(answers, (QStringList{QStringLiteral("No"), QStringLiteral("0")}));
    QCOMPARE(driver.Answered(), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
}

QTEST_MAIN(TestDialogDriver)
#include "TestDialogDriver.moc"
