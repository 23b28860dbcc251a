#include "password_test_support.h"

#include "app/features/authentication/ui/password_edit.h"
#include "platform/widgets/password_text.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <functional>

namespace {

using Told = PAccessibilityRecorder::Told;

// What a screen reader that keeps a copy of the field's text (as Orca does for its echo) would
// hold after the events: the bullets told, placed where told. It must come out as the field's
// masked text, or the events tell a change that did not happen.
QString mirrored(QString text, const std::vector<Told> &events, QObject *field)
{
    for (const Told &event : events) {
        if (event.object != field)
            continue;
        if (event.type == QAccessible::TextRemoved || event.type == QAccessible::TextUpdated)
            text.remove(event.position, event.removed.size());
        if (event.type == QAccessible::TextInserted || event.type == QAccessible::TextUpdated)
            text.insert(event.position, event.inserted);
    }
    return text;
}

// Whether a recorded text holds anything but the field's bullets.
bool onlyBullets(const QString &text, QChar bullet)
{
    return std::all_of(text.begin(), text.end(), [bullet](QChar c) { return c == bullet; });
}

} // namespace

namespace PPasswordEditTest {

// A question to a field and its interface; its answer as text.
using Question = std::function<QString(QLineEdit *, QAccessibleInterface *)>;

// The text around `offset` as "'text' start end".
QString range(QAccessibleTextInterface *text, const char *side, int offset, QAccessible::TextBoundaryType boundary)
{
    int start = -5;
    int end = -5;
    QString found;
    if (qstrcmp(side, "at") == 0)
        found = text->textAtOffset(offset, boundary, &start, &end);
    else if (qstrcmp(side, "before") == 0)
        found = text->textBeforeOffset(offset, boundary, &start, &end);
    else
        found = text->textAfterOffset(offset, boundary, &start, &end);
    return QStringLiteral("'%1' %2 %3").arg(found).arg(start).arg(end);
}

} // namespace PPasswordEditTest

Q_DECLARE_METATYPE(PPasswordEditTest::Question)

class TestPasswordEdit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_edit = std::make_unique<PPasswordEdit>();
        m_edit->resize(240, 40);
        m_edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_edit.get()));
        m_edit->setFocus();
    }

    void cleanup() { m_edit.reset(); }

    // A screen reader finds a password text whose text, value and characters are bullets, one
    // for each character, while the text is hidden and while it shows.
    void readsAsBulletsHiddenOrShown_data()
    {
        QTest::addColumn<QLineEdit::EchoMode>("echo");
        QTest::newRow("hidden") << QLineEdit::Password;
        QTest::newRow("shown") << QLineEdit::Normal;
    }

    void readsAsBulletsHiddenOrShown()
    {
        QFETCH(QLineEdit::EchoMode, echo);
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QTest::keyClicks(m_edit.get(), QStringLiteral("hunter 2"));
        m_edit->setEchoMode(echo);
        const QString bullets(8, m_edit->maskCharacter());
        QCOMPARE(m_edit->maskedText(), bullets);

        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(m_edit.get());
        QVERIFY(read && read->isValid());
        QCOMPARE(read->role(), QAccessible::EditableText);
        QVERIFY(read->state().passwordEdit);
        QVERIFY(read->state().editable);
        QCOMPARE(read->text(QAccessible::Value), bullets);
        QVERIFY(!read->text(QAccessible::Name).contains(QLatin1String("hunter")));
        QAccessibleTextInterface *text = read->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), 8);
        QCOMPARE(text->text(0, 8), bullets);
        QCOMPARE(text->text(2, 4), bullets.left(2));
        int start = -1;
        int end = -1;
        for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary,
                                    QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary}) {
            QVERIFY(onlyBullets(text->textAtOffset(3, boundary, &start, &end), bullets.front()));
            QVERIFY(onlyBullets(text->textBeforeOffset(3, boundary, &start, &end), bullets.front()));
            QVERIFY(onlyBullets(text->textAfterOffset(3, boundary, &start, &end), bullets.front()));
        }
        QCOMPARE(text->textAtOffset(-2, QAccessible::CharBoundary, &start, &end), QString());
        QCOMPARE(text->cursorPosition(), 8);
        m_edit->setSelection(1, 3);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(start, 1);
        QCOMPARE(end, 4);
        // Every character as wide as a bullet: no width tells one from another.
        QCOMPARE(text->characterRect(1).width(), text->characterRect(6).width());
        QCOMPARE(text->characterRect(6).x() - text->characterRect(1).x(), 5 * text->characterRect(1).width());
    }

    // Every question of the text interface is answered by the field itself, at once (Qt's default
    // walk of words and sentences never ends on bullets only): a character is one bullet, a word,
    // a sentence, a line and a paragraph are the whole text, nothing lies before or after them;
    // -2 asks at the cursor, -1 at the end; outside the text, or in an empty one, nothing is there.
    void answersEveryTextQuestionItself_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("side"); // at, before, after
        QTest::addColumn<int>("boundary"); // QAccessible::TextBoundaryType
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("start"); // -1 with end -1: nothing
        QTest::addColumn<int>("end");
        const QString text = QStringLiteral("Ab1 cd. Ef!"); // the cursor after "Ab1 "
        const int length = int(text.size());
        const int character = QAccessible::CharBoundary;
        QTest::newRow("character at the start") << text << "at" << character << 0 << 0 << 1;
        QTest::newRow("character at the cursor") << text << "at" << character << -2 << 4 << 5;
        QTest::newRow("character at the end") << text << "at" << character << length << -1 << -1;
        QTest::newRow("character at -1") << text << "at" << character << -1 << -1 << -1;
        QTest::newRow("character past the end") << text << "at" << character << length + 1 << -1 << -1;
        QTest::newRow("character before the start") << text << "before" << character << 0 << -1 << -1;
        QTest::newRow("character before the end") << text << "before" << character << length
                                                  << length - 1 << length;
        QTest::newRow("character after the middle") << text << "after" << character << 5 << 6 << 7;
        QTest::newRow("character after the last") << text << "after" << character << length - 1
                                                  << -1 << -1;
        QTest::newRow("character after -1") << text << "after" << character << -1 << -1 << -1;
        const QList<QPair<const char *, QAccessible::TextBoundaryType>> wholes{
            {"word", QAccessible::WordBoundary},
            {"sentence", QAccessible::SentenceBoundary},
            {"line", QAccessible::LineBoundary},
            {"paragraph", QAccessible::ParagraphBoundary},
            {"no boundary", QAccessible::NoBoundary}};
        for (const auto &[name, boundary] : wholes) {
            for (const int offset : {0, 5, length, -2, -1})
                QTest::addRow("%s at %d", name, offset) << text << "at" << int(boundary) << offset << 0 << length;
            QTest::addRow("%s before the middle", name) << text << "before" << int(boundary) << 5 << -1 << -1;
            QTest::addRow("%s after the middle", name) << text << "after" << int(boundary) << 5 << -1 << -1;
            QTest::addRow("%s past the end", name) << text << "at" << int(boundary) << length + 1 << -1 << -1;
            QTest::addRow("%s before the start", name) << text << "at" << int(boundary) << -3 << -1 << -1;
            QTest::addRow("%s of an empty text", name) << QString() << "at" << int(boundary) << 0 << -1 << -1;
        }
        QTest::newRow("character of an empty text") << QString() << "at" << character << 0 << -1 << -1;
        // Only bullets, so no word nor sentence ends anywhere in it: the whole text, at once.
        QTest::newRow("word of a long text")
            << QString(100000, QLatin1Char('w')) << "at" << int(QAccessible::WordBoundary) << 50000 << 0 << 100000;
    }

    void answersEveryTextQuestionItself()
    {
        QFETCH(QString, text);
        QFETCH(QString, side);
        QFETCH(int, boundary);
        QFETCH(int, offset);
        QFETCH(int, start);
        QFETCH(int, end);
        m_edit->setMaxLength(int(text.size()) + 1);
        m_edit->setText(text);
        m_edit->setCursorPosition(qMin(4, int(text.size())));
        QAccessibleTextInterface *read = QAccessible::queryAccessibleInterface(m_edit.get())->textInterface();
        QVERIFY(read);
        const auto type = QAccessible::TextBoundaryType(boundary);
        int from = -5;
        int to = -5;
        QString answer;
        if (side == QLatin1String("at"))
            answer = read->textAtOffset(offset, type, &from, &to);
        else if (side == QLatin1String("before"))
            answer = read->textBeforeOffset(offset, type, &from, &to);
        else
            answer = read->textAfterOffset(offset, type, &from, &to);
        QCOMPARE(from, start);
        QCOMPARE(to, end);
        QCOMPARE(answer, QString(qMax(0, end - start), m_edit->maskCharacter()));
    }

    // What the field answers beside Qt's own line edit in password mode (with its "Show password"
    // action, as a plain Qt field has it), filled and asked alike: each row's answers are the same,
    // or the row gives ours and says why they differ.
    void answersAsTheStockFieldDoes_data()
    {
        QTest::addColumn<PPasswordEditTest::Question>("question");
        QTest::addColumn<QString>("ours"); // empty: the stock field's answer; ● for a bullet
        using PPasswordEditTest::range;
        using Field = QLineEdit *;
        using Read = QAccessibleInterface *;
        const auto row = [](const char *name, const PPasswordEditTest::Question &question, const QString &ours = {}) {
            QTest::newRow(name) << question << ours;
        };
        row("role", [](Field, Read read) { return QString::number(read->role()); });
        row("states", [](Field, Read read) {
            const QAccessible::State state = read->state();
            return QStringLiteral("password %1 editable %2 read-only %3 selectable %4 focusable %5")
                .arg(state.passwordEdit)
                .arg(state.editable)
                .arg(state.readOnly)
                .arg(state.selectableText)
                .arg(state.focusable);
        });
        row("name and description", [](Field, Read read) {
            return read->text(QAccessible::Name) + QLatin1Char('|') + read->text(QAccessible::Description);
        });
        row("interfaces and actions", [](Field, Read read) {
            QAccessibleActionInterface *actions = read->actionInterface();
            return QStringLiteral("text %1 editable %2 value %3 actions %4")
                .arg(read->textInterface() != nullptr)
                .arg(read->editableTextInterface() != nullptr)
                .arg(read->valueInterface() != nullptr)
                .arg(actions ? actions->actionNames().join(QLatin1Char(',')) : QString());
        });
        row("count, cursor, selection", [](Field, Read read) {
            QAccessibleTextInterface *text = read->textInterface();
            text->setSelection(0, 1, 3);
            int start = -1;
            int end = -1;
            text->selection(0, &start, &end);
            return QStringLiteral("%1 %2 %3 %4-%5")
                .arg(text->characterCount())
                .arg(text->cursorPosition())
                .arg(text->selectionCount())
                .arg(start)
                .arg(end);
        });
        row("offset at a point", [](Field edit, Read read) {
            const QPoint point = edit->mapToGlobal(QPoint(edit->width() - 2, 5));
            return QString::number(read->textInterface()->offsetAtPoint(point));
        });
        // The stock field gives a reader '*' for each character as its value and nothing as its
        // text: ours reads alike wherever a reader looks, in the bullets it draws.
        row("value: bullets as the text", [](Field, Read read) { return read->text(QAccessible::Value); },
            QStringLiteral("●●●●●●●●●●●"));
        row("text: as many bullets as characters", [](Field, Read read) { return read->textInterface()->text(0, 11); },
            QStringLiteral("●●●●●●●●●●●"));
        // The stock field answers nothing around any offset: moving by characters, Orca says
        // "blank" for each, as if the field were empty; ours gives a bullet for each character,
        // and one word, sentence and line of all of them.
        row("character at the cursor: a bullet",
            [](Field, Read read) { return range(read->textInterface(), "at", -2, QAccessible::CharBoundary); },
            QStringLiteral("'●' 4 5"));
        row("character before the end: a bullet",
            [](Field, Read read) { return range(read->textInterface(), "before", 11, QAccessible::CharBoundary); },
            QStringLiteral("'●' 10 11"));
        row("word at the cursor: the whole text",
            [](Field, Read read) { return range(read->textInterface(), "at", 4, QAccessible::WordBoundary); },
            QStringLiteral("'●●●●●●●●●●●' 0 11"));
        row("line at the end: the whole text",
            [](Field, Read read) { return range(read->textInterface(), "at", 11, QAccessible::LineBoundary); },
            QStringLiteral("'●●●●●●●●●●●' 0 11"));
        row("word after the start",
            [](Field, Read read) { return range(read->textInterface(), "after", 0, QAccessible::WordBoundary); });
        // A run of no attributes over the whole text, where the stock field answers an empty run at
        // the offset (a client stepping over runs would step one character at a time).
        row("attributes: one run", [](Field, Read read) {
            int start = -1;
            int end = -1;
            const QString attributes = read->textInterface()->attributes(4, &start, &end);
            return QStringLiteral("'%1' %2 %3").arg(attributes).arg(start).arg(end);
        }, QStringLiteral("'' 0 11"));
        // The stock field has no rectangle for a hidden character; ours gives each the bullet's,
        // so a magnifier follows the cursor and no width tells a character.
        row("character rectangle: the bullet's", [](Field edit, Read read) {
            const QRect rect = read->textInterface()->characterRect(4);
            const int bullet = QFontMetrics(edit->font()).horizontalAdvance(PPasswordText::bullet(edit));
            if (rect.isEmpty())
                return QStringLiteral("none");
            return rect.width() == bullet ? QStringLiteral("a bullet's") : QString::number(rect.width());
        }, QStringLiteral("a bullet's"));
        row("insert", [](Field edit, Read read) {
            read->editableTextInterface()->insertText(2, QStringLiteral("XY"));
            return edit->text();
        });
        row("delete", [](Field edit, Read read) {
            read->editableTextInterface()->deleteText(1, 3);
            return edit->text();
        });
        row("replace", [](Field edit, Read read) {
            read->editableTextInterface()->replaceText(0, 2, QStringLiteral("Q"));
            return edit->text();
        });
        row("set the value", [](Field edit, Read read) {
            read->setText(QAccessible::Value, QStringLiteral("other"));
            return edit->text();
        });
        // The stock field sets the whole text anew (the cursor at the end); ours edits as typing
        // does (the cursor after what came, the form told of an edit, the line control's undo).
        row("insert: the cursor after it", [](Field edit, Read read) {
            read->editableTextInterface()->insertText(2, QStringLiteral("XY"));
            return QString::number(edit->cursorPosition());
        }, QStringLiteral("4"));
        // The stock field takes an edit from assistive technology while read-only or disabled;
        // ours takes none, as from the keyboard.
        row("insert while read-only: refused", [](Field edit, Read read) {
            edit->setReadOnly(true);
            read->editableTextInterface()->insertText(0, QStringLiteral("XY"));
            return edit->text();
        }, QStringLiteral("Ab1 cd. Ef!"));
        row("keys copy and cut nothing", [](Field edit, Read) {
            QGuiApplication::clipboard()->setText(QStringLiteral("before"));
            edit->selectAll();
            QTest::keySequence(edit, QKeySequence::Copy);
            QTest::keySequence(edit, QKeySequence::Cut);
            return QGuiApplication::clipboard()->text();
        });
        row("typing is told in bullets", [](Field edit, Read) {
            PAccessibilityRecorder told;
            QTest::keyClicks(edit, QStringLiteral("Zz"));
            return PAccessibilityRecorder::texts(told.all());
        });
        // The stock field shows its text to a reader while it shows on screen; ours stays a
        // password text of bullets, in what it answers and what it tells.
        row("shown: still a password text", [](Field edit, Read read) {
            edit->setEchoMode(QLineEdit::Normal);
            return QStringLiteral("%1 %2").arg(read->state().passwordEdit).arg(read->textInterface()->text(0, 3));
        }, QStringLiteral("1 ●●●"));
        row("shown: typing told in bullets", [](Field edit, Read) {
            edit->setEchoMode(QLineEdit::Normal);
            PAccessibilityRecorder told;
            QTest::keyClicks(edit, QStringLiteral("Zz"));
            return PAccessibilityRecorder::texts(told.all());
        }, QStringLiteral("●●"));
    }

    void answersAsTheStockFieldDoes()
    {
        QFETCH(PPasswordEditTest::Question, question);
        QFETCH(QString, ours);
        QLineEdit stock;
        stock.setEchoMode(QLineEdit::Password);
        QAction *eye = stock.addAction(QIcon(), QLineEdit::TrailingPosition);
        eye->setCheckable(true);
        eye->setText(QStringLiteral("Show password"));
        const QString typed = QStringLiteral("Ab1 cd. Ef!");
        QList<QLineEdit *> fields{&stock, m_edit.get()};
        QStringList answers;
        for (QLineEdit *field : fields) {
            field->resize(240, 40);
            field->show();
            QVERIFY(QTest::qWaitForWindowExposed(field));
            field->setAccessibleName(QStringLiteral("Password"));
            field->setPlaceholderText(QStringLiteral("At least 8 characters"));
            field->setFocus();
            QTest::keyClicks(field, typed);
            field->setCursorPosition(4);
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(field);
            QVERIFY(read && read->isValid());
            answers.append(question(field, read));
        }
        const QString expected =
            ours.isEmpty() ? answers.at(0) : QString(ours).replace(QChar(char16_t(0x25CF)), m_edit->maskCharacter());
        QCOMPARE(answers.at(1), expected);
        if (!ours.isEmpty())
            QVERIFY2(answers.at(1) != answers.at(0), "the row says ours differs, but the stock field answers the same");
    }

    // Every edit reaches assistive technology as bullets where the text changed, however it came
    // (keys, the context menu, the middle button, a drop, an input method, a QLineEdit slot through
    // a QLineEdit *, assistive technology's own editing), hidden or shown; a copy of the text built
    // from the events matches the field, and the cursor a reader heard last is the field's. Qt's
    // line control tells no undo or redo: the field tells those of the keys and the menu itself,
    // and of a slot nothing is told (nothing of the text either).
    void editsAreToldInBullets_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("edit"); // steps, "|" between them
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("told"); // whether the change is told
        QTest::newRow("typing") << "" << 0 << 0 << false << "type:pa55" << "pa55" << true;
        QTest::newRow("typing shown") << "" << 0 << 0 << true << "type:pa55" << "pa55" << true;
        QTest::newRow("typing in the middle") << "secret" << 3 << 0 << false << "type:xy" << "secxyret" << true;
        QTest::newRow("backspace") << "secret" << 6 << 0 << false << "key:Backspace" << "secre" << true;
        QTest::newRow("delete") << "secret" << 1 << 0 << false << "key:Delete" << "scret" << true;
        QTest::newRow("over a selection") << "secret" << 1 << 3 << false << "type:Q" << "sQet" << true;
        QTest::newRow("selection deleted") << "secret" << 1 << 3 << false << "key:Backspace" << "set" << true;
        QTest::newRow("control backspace") << "secret" << 4 << 0 << false << "key:CtrlBackspace" << "et" << true;
        QTest::newRow("select all and type") << "secret" << 0 << 0 << false << "key:SelectAll|type:n" << "n" << true;
        QTest::newRow("paste") << "ab" << 1 << 0 << false << "paste:PaSte" << "aPaSteb" << true;
        QTest::newRow("paste shown") << "ab" << 1 << 0 << true << "paste:PaSte" << "aPaSteb" << true;
        QTest::newRow("cut") << "secret" << 0 << 2 << false << "key:Cut" << "cret" << true;
        QTest::newRow("undo") << "secret" << 6 << 0 << false << "key:Undo" << "" << true;
        QTest::newRow("undo and redo shown")
            << "secret" << 6 << 0 << true << "type:X|key:Undo|key:Redo" << "secretX" << true;
        QTest::newRow("input method") << "se" << 2 << 0 << false << "commit:\u00e7r" << "se\u00e7r" << true;
        QTest::newRow("setText over a text") << "secret" << 6 << 0 << false << "set:other" << "other" << true;
        QTest::newRow("setText shown") << "secret" << 6 << 0 << true << "set:other" << "other" << true;
        QTest::newRow("setText on nothing") << "" << 0 << 0 << false << "set:other" << "other" << true;
        QTest::newRow("clear") << "secret" << 2 << 0 << false << "clear" << "" << true;
        QTest::newRow("menu paste") << "ab" << 2 << 0 << false << "menu:Paste:Clip" << "abClip" << true;
        QTest::newRow("menu undo") << "secret" << 6 << 0 << false << "type:X|menu:Undo" << "" << true;
        QTest::newRow("middle button") << "ab" << 2 << 0 << false << "middle:Sel" << "abSel" << true;
        QTest::newRow("drop") << "ab" << 2 << 0 << false << "drop:Drop" << "abDrop" << true;
        QTest::newRow("slot insert") << "secret" << 3 << 0 << false << "slot:insert:xy" << "secxyret" << true;
        QTest::newRow("slot paste") << "ab" << 1 << 0 << false << "slot:paste:PaSte" << "aPaSteb" << true;
        QTest::newRow("slot cut") << "secret" << 0 << 2 << false << "slot:cut" << "cret" << true;
        QTest::newRow("slot del") << "secret" << 1 << 0 << false << "slot:del" << "scret" << true;
        QTest::newRow("slot backspace") << "secret" << 6 << 0 << false << "slot:backspace" << "secre" << true;
        QTest::newRow("slot setText") << "secret" << 6 << 0 << false << "slot:setText:other" << "other" << true;
        QTest::newRow("slot clear") << "secret" << 2 << 0 << false << "slot:clear" << "" << true;
        QTest::newRow("slot undo") << "secret" << 6 << 0 << false << "type:X|slot:undo" << "" << false;
        QTest::newRow("slot undo and redo shown")
            << "secret" << 6 << 0 << true << "type:X|slot:undo|slot:redo" << "secretX" << false;
        QTest::newRow("assistive insert") << "secret" << 0 << 0 << false << "a11y:insert:3:xy" << "secxyret" << true;
        QTest::newRow("assistive delete") << "secret" << 0 << 0 << false << "a11y:delete:1:3" << "sret" << true;
        QTest::newRow("assistive replace") << "secret" << 0 << 0 << false << "a11y:replace:1:3:Q" << "sQret" << true;
        QTest::newRow("assistive value") << "secret" << 0 << 0 << false << "a11y:value:other" << "other" << true;
        QTest::newRow("assistive insert shown")
            << "secret" << 0 << 0 << true << "a11y:insert:6:xy" << "secretxy" << true;
    }

    void editsAreToldInBullets()
    {
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(int, selected);
        QFETCH(bool, shown);
        QFETCH(QString, edit);
        QFETCH(QString, result);
        QFETCH(bool, told);
        if (edit.startsWith(QLatin1String("middle:")) && !QGuiApplication::clipboard()->supportsSelection())
            QSKIP("pastes the system's selection: runs on xcb (CTest's xcb/ entries)");
        m_edit->setTextShown(shown);
        m_edit->setText(start);
        m_edit->setCursorPosition(cursor);
        if (selected > 0)
            m_edit->setSelection(cursor, selected);
        const QString before = m_edit->maskedText();

        PAccessibilityRecorder recorder;
        QVERIFY(recorder.isOn());
        for (const QString &step : edit.split(QLatin1Char('|')))
            QVERIFY2(PPasswordTest::edit(m_edit.get(), step), qPrintable(step));
        QCOMPARE(m_edit->text(), result);

        const std::vector<Told> events = recorder.all();
        const QChar bullet = m_edit->maskCharacter();
        bool changed = false;
        for (const Told &event : events) {
            QVERIFY2(onlyBullets(event.inserted, bullet), qPrintable(event.inserted));
            QVERIFY2(onlyBullets(event.removed, bullet), qPrintable(event.removed));
            changed = changed || event.type == QAccessible::TextInserted || event.type == QAccessible::TextRemoved
                      || event.type == QAccessible::TextUpdated;
        }
        QVERIFY(changed);
        if (!told)
            return;
        QCOMPARE(mirrored(before, events, m_edit.get()), m_edit->maskedText());
        // Where a reader last heard the cursor is where it is: a caret move or a new selection
        // carries it (an edit that leaves it in place, as Delete does, tells no move).
        int heardCursor = cursor + selected;
        for (const Told &event : events) {
            if (event.type == QAccessible::TextCaretMoved || event.type == QAccessible::TextSelectionChanged)
                heardCursor = event.cursor;
        }
        QCOMPARE(heardCursor, m_edit->cursorPosition());
    }

    // Keys that move the cursor or the selection are told, without any text.
    void cursorAndSelectionMovesAreTold()
    {
        m_edit->setText(QStringLiteral("secret"));
        m_edit->setCursorPosition(6);
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QTest::keyClick(m_edit.get(), Qt::Key_Left);
        QCOMPARE(told.events(QAccessible::TextCaretMoved).back().cursor, 5);
        QTest::keyClick(m_edit.get(), Qt::Key_Home, Qt::ShiftModifier);
        // A new selection carries the cursor (a reader asks for it as it hears of the selection).
        QCOMPARE(told.events(QAccessible::TextSelectionChanged).size(), size_t(1));
        QCOMPARE(told.events(QAccessible::TextSelectionChanged).back().cursor, 0);
        QCOMPARE(m_edit->cursorPosition(), 0);
        QVERIFY(told.events(QAccessible::TextInserted).empty());
        QVERIFY(told.events(QAccessible::TextRemoved).empty());
        QVERIFY(told.events(QAccessible::TextUpdated).empty());
    }

    // Paste from the context menu: the action runs after the menu's event, as the owner picks it.
    void contextMenuPasteIsToldInBullets()
    {
        m_edit->setText(QStringLiteral("ab"));
        m_edit->setCursorPosition(2);
        QGuiApplication::clipboard()->setText(QStringLiteral("Clip"));
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QContextMenuEvent open(QContextMenuEvent::Keyboard, QPoint(5, 5), m_edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_edit.get(), &open);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        // The field stays readable while its menu is open.
        QVERIFY(QAccessible::queryAccessibleInterface(m_edit.get())->isValid());
        QAction *paste = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().contains(QLatin1String("Paste")))
                paste = action;
        }
        QVERIFY(paste);
        menu->setActiveAction(paste);
        QTest::keyClick(menu, Qt::Key_Return);
        QCOMPARE(m_edit->text(), QStringLiteral("abClip"));
        const std::vector<Told> inserts = told.events(QAccessible::TextInserted);
        QCOMPARE(inserts.size(), size_t(1));
        QCOMPARE(inserts.front().position, 2);
        QCOMPARE(inserts.front().inserted, QString(4, m_edit->maskCharacter()));
        QVERIFY(QAccessible::queryAccessibleInterface(m_edit.get())->isValid());
    }

    // Enter submits: it edits nothing, and what it starts about the field is told as it happens.
    void enterIsNoEdit()
    {
        m_edit->setText(QStringLiteral("secret"));
        connect(m_edit.get(), &QLineEdit::returnPressed, m_edit.get(), [this] {
            QVERIFY(QAccessible::queryAccessibleInterface(m_edit.get())->isValid());
            m_edit->setEnabled(false);
        });
        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        QTest::keyClick(m_edit.get(), Qt::Key_Return);
        const std::vector<Told> states = told.events(QAccessible::StateChanged);
        QVERIFY(std::any_of(states.begin(), states.end(), [this](const Told &event) {
            return event.object == m_edit.get() && event.changed.disabled;
        }));
        QCOMPARE(m_edit->text(), QStringLiteral("secret"));
        for (const QAccessible::Event edit : {QAccessible::TextInserted, QAccessible::TextRemoved, QAccessible::TextUpdated})
            QVERIFY(told.events(edit).empty());
    }

private:
    std::unique_ptr<PPasswordEdit> m_edit;
};

P_TEST_MAIN(TestPasswordEdit)
#include "test_password_edit.moc"
