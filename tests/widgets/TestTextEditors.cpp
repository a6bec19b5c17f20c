/*
 * Each data-driven test builds one editor by its class name, sends it a synthetic context menu
 * event and compares the texts of the popup that opens. RightClick reads the popup from a timer
 * that fires while the menu is open, so showing, reading and closing all happen inside one call.
 * Qt's message handler is swapped around the clicks, and the debug lines collected in a list
 * shared by the tests show what was logged per entry. The last test calls the menu translator
 * directly on a hand-made menu, without an editor.
 */
#include "tests/widgets/TMarkingTranslator.h"
#include "widgets/TContextMenuTranslator.h"
#include "widgets/TPlainTextEdit.h"
#include "widgets/TTextBrowser.h"
#include "widgets/TTextEdit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// This sits at file level because a Qt message handler is a plain function and can carry no state.
// Tests share it, so one that counts lines has to clear it first.
QStringList debugLines;

// Only debug messages are collected. Warnings and other severities are dropped while this handler
// is installed, so they can't upset the line count.
void CollectDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        debugLines << message;
}

// Any kind other than the two tested for gives a TTextEdit, so a misspelt name in a data row would
// test that class without an error here.
std::unique_ptr<QAbstractScrollArea> MakeEditor(const QString& kind)
{
    if (kind == QLatin1String("TPlainTextEdit")) {
        auto editor = std::make_unique<TPlainTextEdit>();
        editor->setPlainText(QStringLiteral("some text"));
        return editor;
    }
    if (kind == QLatin1String("TTextBrowser")) {
        auto editor = std::make_unique<TTextBrowser>();
        editor->setPlainText(QStringLiteral("some text"));
        return editor;
    }
    auto editor = std::make_unique<TTextEdit>();
    editor->setPlainText(QStringLiteral("some text"));
    return editor;
}

// Right-clicks the editor and answers the texts of the menu it shows (up to the tab that
// precedes a shortcut), closing the menu again.
QStringList RightClick(QAbstractScrollArea* editor)
{
    QStringList texts;
    // The timer is started before the event is sent, because sendEvent returns only after the menu
    // has closed. The menu's own event loop fires the timer while the popup is active. If no menu
    // is open by then, the list stays empty and the caller's comparison fails.
    QTimer::singleShot(0, editor, [&texts] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        const QList<QAction*> actions = menu->actions();
        // An entry such as "Undo Redo\tCtrl+Y" is cut to "Undo Redo", so the result doesn't depend
        // on the platform's shortcuts. A separator has no text and adds an empty string.
        for (QAction* action : actions)
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
        // Closing ends the menu's event loop, which lets the sendEvent call below return.
        menu->close();
    });
    const QPoint at(5, 5);
    // The event goes to the viewport, the child that receives mouse input in a scroll area, with
    // the same point given in local and global coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(editor->viewport(), &event);
    return texts;
}

// Looks through all widgets of the application, not the editor's children, so a menu left behind
// without a parent is counted too.
int MenusAlive()
{
    int count = 0;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        count += qobject_cast<QMenu*>(widget) ? 1 : 0;
    return count;
}
}

class TestTextEditors : public QObject
{
    Q_OBJECT
private slots:
    void menusReadTheProgramsWords_data();
    void menusReadTheProgramsWords();
    void translationUsesTheClassContext_data();
    void translationUsesTheClassContext();
    void onlyTheLookedForPartChanges();
};

void TestTextEditors::menusReadTheProgramsWords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("entries");
    // The empty strings stand for the separators, which RightClick reports as empty texts.
    const QStringList editable{QStringLiteral("&Undo"),
                               QStringLiteral("&Redo"),
                               QString(),
                               QStringLiteral("Cut"),
                               QStringLiteral("&Copy"),
                               QStringLiteral("&Paste"),
                               QStringLiteral("Delete"),
                               QString(),
                               QStringLiteral("Select All")};
    QTest::newRow("plain text edit") << "TPlainTextEdit" << editable;
    QTest::newRow("text edit") << "TTextEdit" << editable;
    QTest::newRow("text browser") << "TTextBrowser"
                                  << QStringList{QStringLiteral("&Copy"), QStringLiteral("Copy &Link Location"),
                                                 QString(), QStringLiteral("Select All")};
}

void TestTextEditors::menusReadTheProgramsWords()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, entries);
    std::unique_ptr<QAbstractScrollArea> editor = MakeEditor(kind);
    editor->resize(200, 100);
    editor->show();
    // Taken before the first click, so that a menu surviving any of the 25 clicks makes the later
    // count differ.
    const int menusBefore = MenusAlive();
    debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectDebug);
    QStringList shown;
    // Only the last menu is compared with the entries, but the log covers every round: nine
    // editable entries give 225 lines, the browser's four give 100.
    for (int i = 0; i < 25; ++i)
        shown = RightClick(editor.get());
    // The handler is put back before the checks, since a failing QCOMPARE returns from the
    // function at once and would leave it installed.
    qInstallMessageHandler(previous);

    QCOMPARE(shown, entries);
    // One line per entry and right click, each under the class's own prefix.
    QCOMPARE(debugLines.size(), 25 * entries.size());
    const QString prefix = kind + QStringLiteral("::contextMenuEvent");
    for (const QString& line : qAsConst(debugLines))
        QVERIFY2(line.startsWith(prefix), qPrintable(line));
    // The log shows Qt's own text, before translation.
    const QString originalCopy = prefix + QStringLiteral(" &Copy");
    // The blank before "&Copy" belongs to the text searched for, so "Copy &Link Location" can't
    // satisfy this.
    QVERIFY(std::any_of(debugLines.cbegin(), debugLines.cend(),
                        [&](const QString& line) { return line.startsWith(originalCopy); }));
    QCOMPARE(MenusAlive(), menusBefore);
    QVERIFY(editor->findChildren<QMenu*>().isEmpty());
}

void TestTextEditors::translationUsesTheClassContext_data()
{
    // The translator puts brackets round what it translates. The mnemonic mark stays outside them,
    // so "&Undo" becomes "&[Undo]", and "Copy &Link Location" is translated as two parts.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("entry");
    QTest::newRow("plain text edit") << "TPlainTextEdit"
                                     << "[Cut]";
    QTest::newRow("text edit") << "TTextEdit"
                               << "&[Undo]";
    QTest::newRow("text browser") << "TTextBrowser"
                                  << "[Copy] &[Link Location]";
}

void TestTextEditors::translationUsesTheClassContext()
{
    QFETCH(QString, kind);
    QFETCH(QString, entry);
    // The bytes are held in a variable declared before the translator, so the pointer passed to it
    // stays valid for the translator's whole life.
    const QByteArray context = kind.toLatin1();
    TMarkingTranslator translator(context.constData());
    QVERIFY(QCoreApplication::installTranslator(&translator));
    std::unique_ptr<QAbstractScrollArea> editor = MakeEditor(kind);
    editor->show();
    const QtMessageHandler previous = qInstallMessageHandler(CollectDebug);
    const QStringList shown = RightClick(editor.get());
    qInstallMessageHandler(previous);
    QCoreApplication::removeTranslator(&translator);
    QVERIFY2(shown.contains(entry), qPrintable(shown.join(QLatin1Char('|'))));
    // "Select All" is in all three menus, so it needs no column of its own.
    QVERIFY(shown.contains(QStringLiteral("[Select All]")));
}

void TestTextEditors::onlyTheLookedForPartChanges()
{
    TMarkingTranslator translator("TTextEdit");
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QMenu menu;
    // The four texts cover a text with no looked-for word, two words before a shortcut, the same
    // word twice, and a word that differs only in case. The first and last must come back
    // unchanged.
    const QStringList texts{QStringLiteral("Open &File"), QStringLiteral("Undo Redo\tCtrl+Y"),
                            QStringLiteral("Copy Copy"), QStringLiteral("undo")};
    for (const QString& text : texts)
        menu.addAction(text);
    // The collected lines aren't checked here; the handler just keeps them out of the test's
    // output.
    const QtMessageHandler previous = qInstallMessageHandler(CollectDebug);
    TContextMenuTranslator::Translate(&menu, TTextEdit::staticMetaObject, "TTextEdit::contextMenuEvent");
    qInstallMessageHandler(previous);
    QCoreApplication::removeTranslator(&translator);
    QStringList result;
    const QList<QAction*> actions = menu.actions();
    for (QAction* action : actions)
        result << action->text();
    // The parentheses keep the preprocessor from splitting the list at its commas into further
    // macro arguments.
    QCOMPARE(result, (QStringList{QStringLiteral("Open &File"), QStringLiteral("[Undo] [Redo]\tCtrl+Y"),
                                  QStringLiteral("[Copy] [Copy]"), QStringLiteral("undo")}));
}

QTEST_MAIN(TestTextEditors)
#include "TestTextEditors.moc"
