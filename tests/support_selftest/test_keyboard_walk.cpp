/*
 * Checks the keyboard walk on small windows built here, each meant to show one fault or none. Each
 * row of findsWhatTheKeyboardMeets gets a base window from window(), adds the fixture its name
 * picks, and calls problems(). problems() shows the window, waits until it is active, puts the
 * focus on the Email field and joins what PKeyboardWalk::problems reports. An empty expected fault
 * means the report must be empty; otherwise it must contain that text. cleanup() deletes the
 * window after each test, so no fixture leaks into the next.
 */
#include "platform/widgets/choice_group.h"
#include "support/keyboard_walk.h"
#include "support/test_main.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A field whose Shift+Tab goes to a control of its choosing instead of the one before it.
class SkippingField : public QLineEdit
{
public:
    // The control Shift+Tab jumps to; while it is null the field keeps QLineEdit's usual Backtab.
    QWidget *backTo = nullptr;

protected:
    // Caught in event() so the jump happens before the widget's own handling would move the focus
    // to the stop before it.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backtab && backTo) {
            backTo->setFocus(Qt::BacktabFocusReason);
            // Marks the key as handled, so the usual move to the previous stop does not also run.
            return true;
        }
        // Every other event, and Backtab while backTo is null, takes the normal path.
        return QLineEdit::event(event);
    }
};

} // namespace

// The keyboard walk the screen tests run (P_VERIFY_KEYBOARD, P_VERIFY_FOCUS_NAMED) on small windows
// of its own: each fault a keyboard or screen-reader user meets is found and named, and a window
// without faults raises nothing.
class TestKeyboardWalkCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // The layout of the window built last; each row adds its fixture below the field and the
    // button.
    QVBoxLayout *m_layout = nullptr;

    // A window with a field and a button, to which a row adds its fixture.
    QWidget *window()
    {
        // Replacing the pointer deletes the previous window and all its children.
        m_window = std::make_unique<QWidget>();
        // Ends each path in a reported fault, as in "QWidget nameless < fixture".
        m_window->setObjectName(u"fixture"_s);
        m_layout = new QVBoxLayout(m_window.get());
        auto *field = new QLineEdit(m_window.get());
        field->setObjectName(u"field"_s);
        // Named so that the base window has no nameless stop; the rows that expect no fault rely
        // on this.
        field->setAccessibleName(u"Email"_s);
        m_layout->addWidget(field);
        m_layout->addWidget(new QPushButton(u"Login"_s, m_window.get()));
        return m_window.get();
    }

    QString problems()
    {
        m_window->show();
        m_window->activateWindow();
        // Keyboard focus only goes to widgets in the active window; the row then fails with this
        // text instead of a misleading report.
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return u"the window did not become active"_s;
        // The walk starts at the Email field, and "the stop it began at" in the skipping-back
        // fault refers to it.
        m_window->findChild<QLineEdit *>(u"field"_s)->setFocus(Qt::OtherFocusReason);
        // Joined with newlines, so a row's contains() check passes if any single problem holds the
        // fault.
        return PKeyboardWalk::problems(m_window.get()).join(u'\n');
    }

private Q_SLOTS:
    void cleanup() { m_window.reset(); }

    // An empty fault column means the walk must report nothing for that fixture.
    void findsWhatTheKeyboardMeets_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("fault");
        QTest::newRow("a field and a button") << u"none"_s << QString();
        QTest::newRow("a group of choices, one stop") << u"choices"_s << QString();
        QTest::newRow("a scroll area that leaves the focus to what it holds") << u"plain scroll"_s << QString();
        QTest::newRow("a nameless stop") << u"nameless"_s << u"QWidget nameless < fixture at"_s;
        // A scroll area keeps its default focus policy here, so it is a stop, and it has no name.
        QTest::newRow("a scroll area as a stop") << u"scroll"_s << u"a screen reader finds its Client without a name"_s;
        QTest::newRow("an icon button named only by a symbol") << u"symbol"_s << u"named only \"\u22EE\""_s;
        QTest::newRow("a button the keyboard does not reach")
            << u"unreachable"_s << u"QPushButton unreachable < fixture \"Delete\" at"_s;
        QTest::newRow("a text with links only the pointer opens") << u"links"_s << u"the pointer works it, the keyboard does not reach it"_s;
        QTest::newRow("a keyboard trap") << u"trap"_s << u"Tab does not leave QPlainTextEdit trap < fixture"_s;
        QTest::newRow("a list's items, worked by its arrows") << u"list"_s << QString();
        QTest::newRow("a field's own button") << u"clear button"_s << QString();
        QTest::newRow("a button reached only by lying inside a stop")
            << u"inside a stop"_s << u"QPushButton inside < fixture \"Save current filter\" at"_s;
        QTest::newRow("a Shift+Tab that does not retrace")
            << u"skipping back"_s << u"reaches the stop it began at, not Register"_s;
    }
    void findsWhatTheKeyboardMeets()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, fault);
        QWidget *root = window();
        // Both "scroll" and "plain scroll" end with "scroll" and take the second branch.
        if (fixture == u"choices"_s) {
            auto *group = new PChoiceGroup(root);
            group->setAccessibleName(u"Period"_s);
            for (const QString &text : {u"All time"_s, u"Last 24h"_s, u"Last 7 days"_s})
                group->addButton(new QPushButton(text));
            // Three buttons with the second chosen; the row expects the group to give no fault.
            group->setChosen(group->buttons().at(1));
            m_layout->addWidget(group);
        } else if (fixture.endsWith(u"scroll"_s)) {
            auto *scroll = new QScrollArea(root);
            if (fixture.startsWith(u"plain"_s))
                scroll->setFocusPolicy(Qt::NoFocus);
            scroll->setWidget(new QPushButton(u"Inside"_s));
            m_layout->addWidget(scroll);
        } else if (fixture == u"nameless"_s) {
            auto *nameless = new QWidget(root);
            nameless->setObjectName(u"nameless"_s);
            nameless->setFocusPolicy(Qt::StrongFocus);
            // Gives the empty widget a height, so it has room in the window and is reached as a
            // stop.
            nameless->setMinimumHeight(20);
            m_layout->addWidget(nameless);
        } else if (fixture == u"symbol"_s) {
            m_layout->addWidget(new QToolButton(root));
            // last() picks the tool button just added; it has only a symbol as its text and no
            // accessible name.
            root->findChildren<QToolButton *>().last()->setText(u"\u22EE"_s);
        } else if (fixture == u"unreachable"_s) {
            auto *button = new QPushButton(u"Delete"_s, root);
            button->setObjectName(u"unreachable"_s);
            // Shown and enabled, but NoFocus keeps Tab from ever reaching it.
            button->setFocusPolicy(Qt::NoFocus);
            m_layout->addWidget(button);
        } else if (fixture == u"links"_s) {
            m_layout->addWidget(new QLabel(u"Read the <a href=\"terms\">terms</a>"_s, root));
        } else if (fixture == u"trap"_s) {
            // QPlainTextEdit takes Tab as text by default, so Tab cannot move on from it.
            auto *trap = new QPlainTextEdit(root);
            trap->setObjectName(u"trap"_s);
            trap->setAccessibleName(u"Headline"_s);
            m_layout->addWidget(trap);
        } else if (fixture == u"list"_s || fixture == u"inside a stop"_s) {
            auto *list = new QListWidget(root);
            list->setAccessibleName(u"Tables"_s);
            list->addItems({u"Table 1"_s, u"Table 2"_s});
            list->setCurrentRow(0);
            // The pointing hand marks the items as clickable, yet the plain "list" row expects no
            // fault: the list is a named stop whose arrows reach its items.
            list->viewport()->setCursor(Qt::PointingHandCursor);
            m_layout->addWidget(list);
            if (fixture == u"inside a stop"_s) {
                // Over the list's items, as a header the list scrolls with, but no stop itself.
                auto *inside = new QPushButton(u"Save current filter"_s, list->viewport());
                inside->setObjectName(u"inside"_s);
                inside->setFocusPolicy(Qt::NoFocus);
                // 60 px down the viewport, over the items, so the walk has to notice a control
                // inside a stop.
                inside->move(0, 60);
            }
        } else if (fixture == u"clear button"_s) {
            auto *search = new QLineEdit(u"Table"_s, root);
            search->setAccessibleName(u"Search"_s);
            // The clear button is a control inside the field; the row expects it not to be counted
            // as a fault.
            search->setClearButtonEnabled(true);
            m_layout->addWidget(search);
        } else if (fixture == u"skipping back"_s) {
            // Tab: Email, Login, Register, Name; Shift+Tab from Name goes to Login, past Register.
            m_layout->addWidget(new QPushButton(u"Register"_s, root));
            // No parent yet; addWidget below puts it in the window.
            auto *skipping = new SkippingField;
            skipping->setAccessibleName(u"Name"_s);
            // findChild returns the first button among the children in creation order, which is
            // Login, not Register.
            skipping->backTo = root->findChild<QPushButton *>();
            m_layout->addWidget(skipping);
        }
        // Every row shares this check: no fault means an empty report, otherwise the report must
        // contain the fault.
        const QString found = problems();
        if (fault.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(fault), qPrintable(found));
    }

    // The focus after a page change: on a named control, or on text; a nameless pane is a fault.
    void tellsWhetherTheFocusIsNamed()
    {
        QWidget *root = window();
        // A plain widget with no accessible name; setFocus gives it the focus even though it is no
        // stop.
        auto *pane = new QWidget(root);
        pane->setObjectName(u"pane"_s);
        m_layout->addWidget(pane);
        auto *title = new QLabel(u"Settings"_s, root);
        m_layout->addWidget(title);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        pane->setFocus(Qt::OtherFocusReason);
        QVERIFY2(PKeyboardWalk::focusProblem(root).contains(u"QWidget pane < fixture"_s), qPrintable(PKeyboardWalk::focusProblem(root)));
        // A label with text counts as a focus that is named.
        title->setFocus(Qt::OtherFocusReason);
        QCOMPARE(PKeyboardWalk::focusProblem(root), QString());
        root->findChild<QPushButton *>()->setFocus(Qt::OtherFocusReason);
        QCOMPARE(PKeyboardWalk::focusProblem(root), QString());
        // The spoken text gives the role and then the name in quotes.
        QCOMPARE(PKeyboardWalk::spokenFocus(root), u"Button \"Login\""_s);
    }

    // The ring: the stops in the order Tab reaches them, once round.
    void ringGoesOnceRound()
    {
        // Three stops: the Email field, Login and Register.
        QWidget *root = window();
        m_layout->addWidget(new QPushButton(u"Register"_s, root));
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The ring begins after the focused field and ends back on it.
        root->findChild<QLineEdit *>()->setFocus(Qt::OtherFocusReason);
        QStringList names;
        for (QWidget *stop : PKeyboardWalk::ring(root))
            names.append(stop->objectName().isEmpty() ? qobject_cast<QPushButton *>(stop)->text() : stop->objectName());
        // Login, then Register, then the field the walk began at, so Tab goes once round.
        QCOMPARE(names, (QStringList{u"Login"_s, u"Register"_s, u"field"_s}));
    }
};

P_TEST_MAIN(TestKeyboardWalkCheck)
#include "test_keyboard_walk.moc"
