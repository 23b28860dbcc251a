#include "app/features/authentication/ui/password_edit.h"
#include "support/accessibility_recorder.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>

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

    // Every edit reaches assistive technology as bullets where the text changed, and a copy of the
    // text built from the events matches the field; the cursor moves are told.
    void editsAreToldInBullets_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("result");
        QTest::newRow("typing") << "" << 0 << 0 << "type:pa55" << "pa55";
        QTest::newRow("typing in the middle") << "secret" << 3 << 0 << "type:xy" << "secxyret";
        QTest::newRow("backspace") << "secret" << 6 << 0 << "key:Backspace" << "secre";
        QTest::newRow("delete") << "secret" << 1 << 0 << "key:Delete" << "scret";
        QTest::newRow("over a selection") << "secret" << 1 << 3 << "type:Q" << "sQet";
        QTest::newRow("selection deleted") << "secret" << 1 << 3 << "key:Backspace" << "set";
        QTest::newRow("control backspace") << "secret" << 4 << 0 << "key:CtrlBackspace" << "et";
        QTest::newRow("select all and type") << "secret" << 0 << 0 << "key:SelectAllType" << "n";
        QTest::newRow("paste") << "ab" << 1 << 0 << "paste:PaSte" << "aPaSteb";
        QTest::newRow("cut") << "secret" << 0 << 2 << "key:Cut" << "cret";
        QTest::newRow("undo") << "secret" << 6 << 0 << "key:Undo" << "";
        QTest::newRow("input method") << "se" << 2 << 0 << "commit:\u00e7r" << "se\u00e7r";
        QTest::newRow("setText over a text") << "secret" << 6 << 0 << "set:other" << "other";
        QTest::newRow("setText on nothing") << "" << 0 << 0 << "set:other" << "other";
        QTest::newRow("clear") << "secret" << 2 << 0 << "clear" << "";
    }

    void editsAreToldInBullets()
    {
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(int, selected);
        QFETCH(QString, edit);
        QFETCH(QString, result);
        m_edit->setText(start);
        m_edit->setCursorPosition(cursor);
        if (selected > 0)
            m_edit->setSelection(cursor, selected);
        const QString before = m_edit->maskedText();

        PAccessibilityRecorder told;
        QVERIFY(told.isOn());
        const QString argument = edit.section(QLatin1Char(':'), 1);
        if (edit.startsWith(QLatin1String("type:"))) {
            QTest::keyClicks(m_edit.get(), argument);
        } else if (edit == QLatin1String("key:Backspace")) {
            QTest::keyClick(m_edit.get(), Qt::Key_Backspace);
        } else if (edit == QLatin1String("key:Delete")) {
            QTest::keyClick(m_edit.get(), Qt::Key_Delete);
        } else if (edit == QLatin1String("key:CtrlBackspace")) {
            QTest::keyClick(m_edit.get(), Qt::Key_Backspace, Qt::ControlModifier);
        } else if (edit == QLatin1String("key:SelectAllType")) {
            QTest::keySequence(m_edit.get(), QKeySequence::SelectAll);
            QTest::keyClicks(m_edit.get(), QStringLiteral("n"));
        } else if (edit == QLatin1String("key:Cut")) {
            QTest::keySequence(m_edit.get(), QKeySequence::Cut);
        } else if (edit == QLatin1String("key:Undo")) {
            QTest::keySequence(m_edit.get(), QKeySequence::Undo);
        } else if (edit.startsWith(QLatin1String("paste:"))) {
            QGuiApplication::clipboard()->setText(argument);
            QTest::keySequence(m_edit.get(), QKeySequence::Paste);
        } else if (edit.startsWith(QLatin1String("commit:"))) {
            QInputMethodEvent commit;
            commit.setCommitString(argument);
            QApplication::sendEvent(m_edit.get(), &commit);
        } else if (edit.startsWith(QLatin1String("set:"))) {
            m_edit->setText(argument);
        } else if (edit == QLatin1String("clear")) {
            m_edit->clear();
        }
        QCOMPARE(m_edit->text(), result);

        const std::vector<Told> events = told.all();
        const QChar bullet = m_edit->maskCharacter();
        bool changed = false;
        for (const Told &event : events) {
            QVERIFY2(onlyBullets(event.inserted, bullet), qPrintable(event.inserted));
            QVERIFY2(onlyBullets(event.removed, bullet), qPrintable(event.removed));
            changed = changed || event.type == QAccessible::TextInserted || event.type == QAccessible::TextRemoved
                      || event.type == QAccessible::TextUpdated;
        }
        QVERIFY(changed);
        QCOMPARE(mirrored(before, events, m_edit.get()), m_edit->maskedText());
        const std::vector<Told> moves = told.events(QAccessible::TextCaretMoved);
        QVERIFY(!moves.empty());
        QCOMPARE(moves.back().cursor, m_edit->cursorPosition());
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
        QCOMPARE(told.events(QAccessible::TextSelectionChanged).size(), size_t(1));
        QCOMPARE(told.events(QAccessible::TextCaretMoved).back().cursor, 0);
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
        QAction *paste = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().contains(QLatin1String("Paste")))
                paste = action;
        }
        QVERIFY(paste);
        menu->setActiveAction(paste);
        QTest::keyClick(menu, Qt::Key_Return);
        QCOMPARE(m_edit->text(), QStringLiteral("abClip"));
        QTRY_VERIFY(!m_edit->isEditingQuietly());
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
            QVERIFY(!m_edit->isEditingQuietly());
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
