// What a screen reader gets of every password field through the AT-SPI bus (a client in a process of
// its own, as Orca reads the application): every question of the Text interface, asked at the start,
// the middle and the end of a filled field for every boundary, is answered within a second and with
// nothing of the typed text, hidden or shown; every way of editing reaches the reader in bullets;
// the field stays on the bus while its menu is open; and the reader's own editing (voice control,
// desktop tools) works as on any field, its copy and cut giving nothing of the password.
// Runs as CTest's atspi/app/features/authentication/ui/test_password_field_bus (xcb, a bus of its
// own).

#include "password_test_support.h"

#include "app/features/authentication/ui/password_edit.h"
#include "support/atspi_reader.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace PPasswordFieldBusTest {

// Typed into every field: words and sentences, and a character outside ASCII from an input method.
const QString typed = u"Ab1 cd. Ef!\u00e7"_s;

void fill(QLineEdit *field)
{
    QTest::keyClicks(field, typed.chopped(1));
    QInputMethodEvent commit;
    commit.setCommitString(typed.right(1));
    QApplication::sendEvent(field, &commit);
}

// Whether `text` holds a character of the password: anything but its bullets.
bool holdsTyped(const QString &text, QChar bullet)
{
    for (const QChar character : text) {
        if (character != bullet)
            return true;
    }
    return false;
}

// What the questions of the Text interface are, asked at `offsets`.
QList<PAtspiReader::TextQuestion> everyQuestion(const QList<int> &offsets)
{
    QList<PAtspiReader::TextQuestion> questions;
    for (const int offset : offsets) {
        for (const char *side : {"at", "before", "after"}) {
            for (const char *unit :
                 {"char", "wordStart", "wordEnd", "sentenceStart", "sentenceEnd", "lineStart", "lineEnd"})
                questions.append({QString::fromLatin1(side), offset, QString::fromLatin1(unit)});
        }
        for (const char *unit : {"char", "word", "sentence", "line", "paragraph"})
            questions.append({u"string"_s, offset, QString::fromLatin1(unit)});
        for (const char *ask : {"character", "attributes", "attributeRun", "extents"})
            questions.append({QString::fromLatin1(ask), offset});
    }
    questions.append({u"text"_s, 0, {}, -1});
    questions.append({u"text"_s, 2, {}, 5});
    questions.append({u"rangeExtents"_s, 0, {}, -1});
    for (const char *ask : {"count", "caret", "selection", "defaultAttributes"})
        questions.append({QString::fromLatin1(ask)});
    return questions;
}

} // namespace PPasswordFieldBusTest

class TestPasswordFieldBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = PAtspiReader::unavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_fx.initTestCase();
    }

    void init() { m_fx.init(); }

    void cleanup()
    {
        m_reader.reset();
        m_page.reset();
        m_fx.cleanup();
    }

    void cleanupTestCase() { m_fx.cleanupTestCase(); }

    // Every question of the Text interface, at the start, the middle and the end of the field, for
    // every boundary and granularity: each answered within a second (a boundary walk that never
    // ends froze the application), none with a typed character.
    void everyTextQuestionIsAnsweredAtOnce_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("shown");
        for (const PPasswordTest::PasswordField &field : PPasswordTest::passwordFields()) {
            QTest::addRow("%s", field.row) << field.page << field.objectName << false;
            QTest::addRow("%s shown", field.row) << field.page << field.objectName << true;
        }
    }

    void everyTextQuestionIsAnsweredAtOnce()
    {
        QFETCH(QString, page);
        QFETCH(QString, field);
        QFETCH(bool, shown);
        PPasswordEdit *edit = openField(page, field);
        QVERIFY(edit);
        PPasswordFieldBusTest::fill(edit);
        QTRY_COMPARE(edit->text(), PPasswordFieldBusTest::typed);
        edit->setTextShown(shown);
        edit->setCursorPosition(4);
        const PAtspiReader::Object read = fieldOnTheBus(edit);
        QVERIFY2(!read.isNull(), qPrintable(m_reader->error()));

        const int length = int(PPasswordFieldBusTest::typed.size());
        const QList<PAtspiReader::TextQuestion> questions =
            PPasswordFieldBusTest::everyQuestion({0, length / 2, length});
        const QList<PAtspiReader::TextAnswer> answers = m_reader->ask(read, questions);
        QVERIFY2(answers.size() == questions.size(), qPrintable(m_reader->error()));
        const QChar bullet = edit->maskCharacter();
        // Qt 6.4's bridge answers GetCharacterAtOffset with the first byte of the character's UTF-8
        // form, sign-extended (README): for the bullet, not the bullet's code, and no typed one.
        const quint32 bulletAsSent = quint32(qint32(qint8(QString(bullet).toUtf8().at(0))));
        for (qsizetype i = 0; i < questions.size(); ++i) {
            const PAtspiReader::TextQuestion &question = questions.at(i);
            const PAtspiReader::TextAnswer &answer = answers.at(i);
            const QByteArray value = QJsonDocument(QJsonArray{answer.value}).toJson(QJsonDocument::Compact);
            const QString said = question.toString() + u" answered "_s + QString::fromUtf8(value) + answer.error
                                 + u" in %1 ms"_s.arg(answer.ms);
            QVERIFY2(answer.ms >= 0 && answer.ms < 1000, qPrintable(said));
            for (const QString &text : answer.texts())
                QVERIFY2(!PPasswordFieldBusTest::holdsTyped(text, bullet), qPrintable(said));
            if (question.ask == "character"_L1) {
                const quint32 code = quint32(answer.value.toInteger(-1));
                QVERIFY2(code == 0 || code == bulletAsSent, qPrintable(said));
                for (const QChar character : PPasswordFieldBusTest::typed)
                    QVERIFY2(code != character.unicode(), qPrintable(said));
            }
            if (question.ask == "at"_L1 && question.unit == "wordStart"_L1)
                QCOMPARE(answer.value.toArray(), (QJsonArray{QString(length, bullet), 0, length}));
        }
        QCOMPARE(answers.at(questions.size() - 4).value.toInt(), length); // count
        QCOMPARE(m_reader->qtWarnings(), QStringList());
    }

    // However an edit comes, what the reader hears of it (text-changed events) and reads after it
    // holds bullets only, as many as the field's characters.
    void editsReachTheReaderInBullets_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("result");
        QTest::newRow("keys") << "" << "type:pa55" << "pa55";
        QTest::newRow("backspace") << "secret" << "key:Backspace" << "secre";
        QTest::newRow("paste key") << "ab" << "paste:Clip" << "abClip";
        QTest::newRow("undo key") << "secret" << "key:Undo" << "";
        QTest::newRow("middle button") << "ab" << "middle:Sel" << "abSel";
        QTest::newRow("drop") << "ab" << "drop:Drop" << "abDrop";
        QTest::newRow("slot insert") << "ab" << "slot:insert:xy" << "abxy";
        QTest::newRow("slot setText") << "ab" << "slot:setText:other" << "other";
        QTest::newRow("slot clear") << "secret" << "slot:clear" << "";
        QTest::newRow("assistive replace") << "secret" << "a11y:replace:1:3:Q" << "sQret";
    }

    void editsReachTheReaderInBullets()
    {
        QFETCH(QString, start);
        QFETCH(QString, edit);
        QFETCH(QString, result);
        PPasswordEdit *field = openField(u"login"_s, u"loginPasswordField"_s);
        QVERIFY(field);
        field->setText(start);
        const PAtspiReader::Object read = fieldOnTheBus(field);
        QVERIFY2(!read.isNull(), qPrintable(m_reader->error()));

        const qint64 mark = m_reader->mark();
        QVERIFY2(PPasswordTest::edit(field, edit), qPrintable(edit));
        QTRY_COMPARE(field->text(), result); // keys reach the field once the registry let them by
        QVERIFY(m_reader->sync());
        const QChar bullet = field->maskCharacter();
        const QList<PAtspiReader::Event> changes = m_reader->events(mark, u"object:text-changed"_s);
        QVERIFY(!changes.isEmpty());
        for (const PAtspiReader::Event &change : changes) {
            QVERIFY2(!PPasswordFieldBusTest::holdsTyped(change.data, bullet),
                     qPrintable(change.type + u": "_s + change.data));
        }
        QCOMPARE(m_reader->text(read), field->maskedText());
        QCOMPARE(m_reader->clientWarnings(mark), QStringList());
    }

    // With its context menu open, the field is on the bus as ever: the reader finds it and reads it.
    void staysOnTheBusWithItsMenuOpen()
    {
        PPasswordEdit *field = openField(u"login"_s, u"loginPasswordField"_s);
        QVERIFY(field);
        field->setText(PPasswordFieldBusTest::typed);
        const PAtspiReader::Object read = fieldOnTheBus(field);
        QVERIFY2(!read.isNull(), qPrintable(m_reader->error()));
        QContextMenuEvent open(QContextMenuEvent::Keyboard, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(field, &open);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        const PAtspiReader::Object during = m_reader->describe(read);
        QCOMPARE(during.role, u"password text"_s);
        QCOMPARE(during.name, read.name);
        QCOMPARE(m_reader->text(read), field->maskedText());
        menu->close();
        QCOMPARE(m_reader->qtWarnings(), QStringList());
    }

    // The reader's own editing, while the text is hidden: setting, inserting, deleting and pasting
    // work as on any field; copying and cutting put nothing of the password on the clipboard.
    void readerEditsAsOnAnyField()
    {
        PPasswordEdit *field = openField(u"login"_s, u"loginPasswordField"_s);
        QVERIFY(field);
        const PAtspiReader::Object read = fieldOnTheBus(field);
        QVERIFY2(!read.isNull(), qPrintable(m_reader->error()));
        const QChar bullet = field->maskCharacter();
        const qint64 mark = m_reader->mark();

        QVERIFY(m_reader->edit(read, u"setContents"_s, {u"abc1"_s}));
        QTRY_COMPARE(field->text(), u"abc1"_s);
        QVERIFY(m_reader->edit(read, u"insert"_s, {1, u"Z"_s}));
        QTRY_COMPARE(field->text(), u"aZbc1"_s);
        QVERIFY(m_reader->edit(read, u"delete"_s, {0, 1}));
        QTRY_COMPARE(field->text(), u"Zbc1"_s);
        QGuiApplication::clipboard()->setText(u"Cl"_s);
        QVERIFY(m_reader->edit(read, u"paste"_s, {0}));
        QTRY_COMPARE(field->text(), u"ClZbc1"_s);

        QVERIFY(m_reader->edit(read, u"copy"_s, {0, 6}));
        QVERIFY(!PPasswordFieldBusTest::holdsTyped(QGuiApplication::clipboard()->text(), bullet));
        QVERIFY(m_reader->edit(read, u"cut"_s, {0, 2}));
        QTRY_COMPARE(field->text(), u"Zbc1"_s);
        QVERIFY(!PPasswordFieldBusTest::holdsTyped(QGuiApplication::clipboard()->text(), bullet));

        QVERIFY(m_reader->sync());
        for (const PAtspiReader::Event &change : m_reader->events(mark, u"object:text-changed"_s)) {
            QVERIFY2(!PPasswordFieldBusTest::holdsTyped(change.data, bullet),
                     qPrintable(change.type + u": "_s + change.data));
        }
        QCOMPARE(m_reader->clientWarnings(mark), QStringList());
    }

private:
    // The field of this object name on `page`, shown with the keyboard in it.
    PPasswordEdit *openField(const QString &page, const QString &objectName)
    {
        PPasswordTest::open(m_fx, page, m_page);
        if (QTest::currentTestFailed())
            return nullptr;
        auto *field = m_page->findChild<PPasswordEdit *>(objectName);
        if (!field)
            return nullptr;
        m_page->activateWindow();
        if (!QTest::qWaitForWindowActive(m_page.get()))
            return nullptr;
        field->setFocus(Qt::TabFocusReason);
        return field;
    }

    // Starts the reader and finds the field as it does.
    PAtspiReader::Object fieldOnTheBus(PPasswordEdit *field)
    {
        m_reader = std::make_unique<PAtspiReader>();
        if (!m_reader->start())
            return {};
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(field);
        return m_reader->find(u"password text"_s, read ? read->text(QAccessible::Name) : QString());
    }

    PAuthUiTest::Fixture m_fx;
    std::unique_ptr<QWidget> m_page;
    std::unique_ptr<PAtspiReader> m_reader;
};

P_TEST_MAIN(TestPasswordFieldBus)

#include "test_password_field_bus.moc"
