/*
 * Checks the translation between the program's own descriptions of dialogs and keys and their Qt
 * counterparts: filter strings, message and file requests, button answers, and key codes with
 * their modifier mask. Most checks call a static build or conversion function and read the result
 * without showing a window. The two that need a real modal dialog queue a zero-delay timer before
 * the blocking call; its callback then runs in the dialog's event loop and closes the active modal
 * widget.
 */
#include "ui/FileFilter.h"
#include "ui/KeyCodes.h"
#include "ui/WidgetDialogs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kavrel;
using Box = MessageBoxes;

// How the logic's requests become Qt dialogs and Qt keys become key codes.
class tst_DialogConversion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filters_data();
    void filters();
    void messageBox_data();
    void messageBox();
    void closedBoxAnswersEscape();
    void fileDialog();
    void keyCodes_data();
    void keyCodes();
};

// A filter alternates descriptions and patterns between bars, so four parts give two Qt name
// filters, with the pattern set in parentheses behind its description.
void tst_DialogConversion::filters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // The pattern *.* comes out as a plain *, because in wildcard matching *.* asks for a dot in
    // the name and would pass over files without one.
    QTest::newRow("data files") << u"Kavrel files|*.KVR|All files|*.*"_qs
                                << QStringList{u"Kavrel files (*.KVR)"_qs, u"All files (*)"_qs};
    QTest::newRow("configuration")
        << u"Kavrel Config files|*.CFG"_qs << QStringList{u"Kavrel Config files (*.CFG)"_qs};
    // Semicolons part the patterns in the source string, spaces in Qt's form.
    QTest::newRow("several patterns")
        << u"Exports|*.A24;*.A96"_qs << QStringList{u"Exports (*.A24 *.A96)"_qs};
    // A description that ends the string without a pattern is kept and matches everything.
    QTest::newRow("description without pattern")
        << u"Anything"_qs << QStringList{u"Anything (*)"_qs};
    // No text gives an empty list, not a list with one blank filter.
    QTest::newRow("empty") << QString() << QStringList{};
}

void tst_DialogConversion::filters()
{
    QFETCH(QString, filter);
    QTEST(qtNameFilters(filter), "expected");
}

void tst_DialogConversion::messageBox_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("defaultAnswer");
    QTest::addColumn<int>("qtIcon");
    QTest::addColumn<int>("qtButtons");
    QTest::addColumn<int>("qtDefault");
    QTest::addColumn<int>("qtEscape");

    // With a single button, Ok is the default and the answer to Esc as well.
    QTest::newRow("error, ok") << int(Box::Icon::Exclamation) << int(Box::Buttons::Ok)
                               << int(Box::Answer::Ok) << int(QMessageBox::Warning)
                               << int(QMessageBox::Ok) << int(QMessageBox::Ok)
                               << int(QMessageBox::Ok);
    QTest::newRow("port problem") << int(Box::Icon::Stop) << int(Box::Buttons::Ok)
                                  << int(Box::Answer::Ok) << int(QMessageBox::Critical)
                                  << int(QMessageBox::Ok) << int(QMessageBox::Ok)
                                  << int(QMessageBox::Ok);
    // Where a box has a Cancel button, Esc goes to it whatever the default is; the next row has Ok
    // as its default and still expects Cancel for Esc.
    QTest::newRow("quit, cancel default")
        << int(Box::Icon::Exclamation) << int(Box::Buttons::OkCancel) << int(Box::Answer::Cancel)
        << int(QMessageBox::Warning) << int(QMessageBox::Ok | QMessageBox::Cancel)
        << int(QMessageBox::Cancel) << int(QMessageBox::Cancel);
    QTest::newRow("easy mode question")
        << int(Box::Icon::Question) << int(Box::Buttons::OkCancel) << int(Box::Answer::Ok)
        << int(QMessageBox::Question) << int(QMessageBox::Ok | QMessageBox::Cancel)
        << int(QMessageBox::Ok) << int(QMessageBox::Cancel);
    // Ok is requested as the default, but this box has no Ok button, so the default falls to Yes.
    QTest::newRow("save before, yes default")
        << int(Box::Icon::Exclamation) << int(Box::Buttons::YesNoCancel) << int(Box::Answer::Ok)
        << int(QMessageBox::Warning)
        << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) << int(QMessageBox::Yes)
        << int(QMessageBox::Cancel);
    // The default answer here is No, which the box does offer, so it is taken over unchanged.
    // Icon::None must give a box without an icon.
    QTest::newRow("no default") << int(Box::Icon::None) << int(Box::Buttons::YesNoCancel)
                                << int(Box::Answer::No) << int(QMessageBox::NoIcon)
                                << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)
                                << int(QMessageBox::No) << int(QMessageBox::Cancel);
    QTest::newRow("help") << int(Box::Icon::Information) << int(Box::Buttons::Ok)
                          << int(Box::Answer::Ok) << int(QMessageBox::Information)
                          << int(QMessageBox::Ok) << int(QMessageBox::Ok) << int(QMessageBox::Ok);
}

void tst_DialogConversion::messageBox()
{
    QFETCH(int, icon);
    QFETCH(int, buttons);
    QFETCH(int, defaultAnswer);
    Box::Message m;
    m.title = u"Error!"_qs;
    m.text = u"The maximum value is 255"_qs;
    m.icon = static_cast<Box::Icon>(icon);
    m.buttons = static_cast<Box::Buttons>(buttons);
    m.defaultButton = static_cast<Box::Answer>(defaultAnswer);
    // A detail text makes QMessageBox add a button of its own for showing the details. It belongs
    // to no standard button, so the loop at the end has to pass over it.
    m.detail = u"More"_qs;
    QMessageBox box;
    // build() only fills the box. As it is not shown, the default and escape buttons read below
    // are those that build() has set.
    WidgetMessageBoxes::build(box, m);
    QCOMPARE(box.windowTitle(), m.title);
    QCOMPARE(box.text(), m.text);
    QCOMPARE(box.detailedText(), m.detail);
    QTEST(int(box.icon()), "qtIcon");
    QTEST(int(box.standardButtons()), "qtButtons");
    QTEST(int(box.standardButton(box.defaultButton())), "qtDefault");
    QTEST(int(box.standardButton(box.escapeButton())), "qtEscape");

    // Each button answers for itself.
    for (QAbstractButton* b : box.buttons()) {
        const auto sb = box.standardButton(b);
        if (sb == QMessageBox::NoButton)
            continue;
        // The way back: a pressed Qt button is turned into the program's answer. In the
        // expectation, whatever is not Ok, Yes or No counts as Cancel.
        const auto a = WidgetMessageBoxes::answerOf(sb, m);
        const auto expected = sb == QMessageBox::Ok    ? Box::Answer::Ok
                              : sb == QMessageBox::Yes ? Box::Answer::Yes
                              : sb == QMessageBox::No  ? Box::Answer::No
                                                       : Box::Answer::Cancel;
        QCOMPARE(a, expected);
    }
}

// NoButton stands for a box that went away without a button being pressed. The answer then depends
// on the buttons offered: Ok when that is the only one, Cancel when the box has it.
void tst_DialogConversion::closedBoxAnswersEscape()
{
    Box::Message m;
    m.buttons = Box::Buttons::Ok;
    QCOMPARE(WidgetMessageBoxes::answerOf(QMessageBox::NoButton, m), Box::Answer::Ok);
    m.buttons = Box::Buttons::YesNoCancel;
    QCOMPARE(WidgetMessageBoxes::answerOf(QMessageBox::NoButton, m), Box::Answer::Cancel);

    // A real box, closed from outside by its escape button.
    WidgetMessageBoxes boxes(nullptr);
    // Must be queued before ask(), which blocks until the box closes. The timer fires only once
    // the box's event loop is running, and by then the box is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        box->escapeButton()->click();
    });
    // m still asks for Yes, No and Cancel here, so the escape button that was clicked is Cancel.
    QCOMPARE(boxes.ask(m), Box::Answer::Cancel);
}

void tst_DialogConversion::fileDialog()
{
    FileDialogs::Request r;
    r.title = u"Save Data As..."_qs;
    r.filter = u"Kavrel files|*.KVR|All files|*.*"_qs;
    // The request gives the suffix with its dot, while QFileDialog reports it without one: ".KVR"
    // is expected back as "KVR".
    r.defaultSuffix = u".KVR"_qs;
    r.initialPath = QDir::tempPath() + u"/walk.KVR"_qs;
    QFileDialog save;
    WidgetFileDialogs::build(save, r, true);
    QCOMPARE(save.windowTitle(), r.title);
    QCOMPARE(save.acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(save.nameFilters(), (QStringList{u"Kavrel files (*.KVR)"_qs, u"All files (*)"_qs}));
    QCOMPARE(save.defaultSuffix(), u"KVR"_qs);
    QVERIFY(save.testOption(QFileDialog::DontUseNativeDialog));
    // The option is worded as a negative: when it is off, Qt asks before overwriting. A request
    // that leaves confirmOverwrite alone must get that question.
    QVERIFY(!save.testOption(QFileDialog::DontConfirmOverwrite));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, and then the plain paths could differ for the same folder.
    QCOMPARE(QDir(save.directory()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());

    // Only this flag changes, and the request goes to a fresh dialog so that no option from the
    // first build can carry over.
    r.confirmOverwrite = false;
    QFileDialog save2;
    WidgetFileDialogs::build(save2, r, true);
    QVERIFY(save2.testOption(QFileDialog::DontConfirmOverwrite));

    FileDialogs::Request o;
    o.title = u"Open Configuration file..."_qs;
    o.filter = u"Kavrel Config files|*.CFG"_qs;
    QFileDialog open;
    WidgetFileDialogs::build(open, o, false);
    QCOMPARE(open.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(open.fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(open.defaultSuffix(), QString());

    // A real dialog, cancelled from outside, answers nothing.
    WidgetFileDialogs dialogs(nullptr);
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->reject();
    });
    // Cancelling gives an empty optional, which callers can tell apart from a path that is an
    // empty string.
    QCOMPARE(dialogs.openFile(o), std::optional<QString>{});
}

void tst_DialogConversion::keyCodes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("shift");
    QTest::newRow("digit 0") << int(Qt::Key_0) << 0 << 48 << 0;
    QTest::newRow("digit 9") << int(Qt::Key_9) << 0 << 57 << 0;
    // The keypad modifier alone changes the code: a 7 from the keypad is 96 + 7 = 103, one from
    // the main block 48 + 7 = 55. The modifier does not appear in the shift mask.
    QTest::newRow("keypad 7") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 103 << 0;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << 8 << 0;
    QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << 46 << 0;
    // Return and the keypad's Enter are two different keys in Qt but share the code 13.
    QTest::newRow("enter") << int(Qt::Key_Return) << 0 << 13 << 0;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 13 << 0;
    // Shift and Ctrl together give 3 and Alt alone gives 4, so the modifiers are bits that add up
    // in one mask.
    QTest::newRow("shift ctrl right")
        << int(Qt::Key_Right) << int(Qt::ShiftModifier | Qt::ControlModifier) << 39 << 3;
    QTest::newRow("alt up") << int(Qt::Key_Up) << int(Qt::AltModifier) << 38 << 4;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << 34 << 0;
    QTest::newRow("letter a") << int(Qt::Key_A) << 0 << 65 << 0;
    QTest::newRow("F5") << int(Qt::Key_F5) << 0 << 116 << 0;
    // A key without a counterpart gives 0 and not some arbitrary number.
    QTest::newRow("no code") << int(Qt::Key_MediaPlay) << 0 << 0 << 0;
}

void tst_DialogConversion::keyCodes()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The data column holds the modifiers as a plain int; fromInt() turns them back into the flag
    // type that both functions take.
    const auto mods = Qt::KeyboardModifiers::fromInt(modifiers);
    QTEST(keys::virtualKey(key, mods), "code");
    QTEST(keys::shiftMask(mods), "shift");
}

QTEST_MAIN(tst_DialogConversion)
#include "tst_dialogconversion.moc"
