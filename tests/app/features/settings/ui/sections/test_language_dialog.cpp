/*
 * Checks the language dialog: its fixed order of 15 native names, which row is selected for a
 * given tag, the height of the scrolling list, and how chosenTag answers. The answer can come from
 * a tap, a screen-reader action, the keyboard, reject(), or destruction of the owner. Each row is
 * named "languageOption_" followed by its tag, and the tests use that name both to find rows and
 * to derive the expected answer. Keyboard tests wait for the dialog to become active, so that
 * QApplication::focusWidget() refers to a row inside it.
 */
#include "app/features/settings/ui/sections/language_dialog.h"
#include "app/features/settings/ui/sections/settings_choice_row.h"
#include "app/ui/locale/localization.h"
#include "app/ui/widgets/open_dialog.h"

#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

class TestLanguageDialog : public QObject
{
    Q_OBJECT

    static QStringList expectedOrder()
    {
        // The names are in code-point order. "English (UK)" comes before "English (US)" because K
        // < S, and "Português" comes before "Português (Brasil)" because it is a prefix of it. Č
        // (U+010C) sorts after every ASCII letter, and Greek (U+03xx) sorts before Cyrillic
        // (U+04xx).
        return {QStringLiteral("Dansk"),        QStringLiteral("Deutsch"),  QStringLiteral("English (UK)"),
                QStringLiteral("English (US)"), QStringLiteral("Español"),  QStringLiteral("Français"),
                QStringLiteral("Italiano"),     QStringLiteral("Nederlands"), QStringLiteral("Polski"),
                QStringLiteral("Português"),    QStringLiteral("Português (Brasil)"), QStringLiteral("Svenska"),
                QStringLiteral("Čeština"),      QStringLiteral("Ελληνικά"), QStringLiteral("Русский")};
    }

private slots:
    // Sorted by character codes, not by a collation: Č, Greek and Cyrillic come last.
    void sortsByCharacterCodes()
    {
        QStringList names;
        // sortedLanguages() is static, so the order is checked without building a dialog.
        for (const PSupportedAppLanguage &language : PLanguageDialog::sortedLanguages())
            names << language.nativeName();
        QCOMPARE(names, expectedOrder());
    }

    // The list has 15 rows in that order whatever the current language; only the current one is
    // selected and carries the check mark.
    void listsEveryLanguageAndMarksTheCurrentOne_data()
    {
        QTest::addColumn<QString>("currentTag");
        QTest::addColumn<QString>("selectedName");
        QTest::newRow("en-US") << "en-US" << "English (US)";
        QTest::newRow("de-DE") << "de-DE" << "Deutsch";
        QTest::newRow("ru-RU") << "ru-RU" << "Русский";
        // "xx-XX" matches no language. An empty selectedName turns into an empty expected list, so
        // no row may be selected, not even English as a fallback.
        QTest::newRow("unknown") << "xx-XX" << "";
    }

    void listsEveryLanguageAndMarksTheCurrentOne()
    {
        QFETCH(QString, currentTag);
        QFETCH(QString, selectedName);
        QWidget owner;
        PLanguageDialog dialog(currentTag, &owner);
        QStringList names;
        QStringList selected;
        for (PSettingsChoiceRow *row : dialog.rows()) {
            names << row->text();
            // Every row must report showsCheckMark(), whether or not it is selected. Selection is
            // collected separately below.
            QVERIFY(row->showsCheckMark());
            if (row->isSelected())
                selected << row->text();
        }
        QCOMPARE(names, expectedOrder());
        QCOMPARE(selected, selectedName.isEmpty() ? QStringList() : QStringList{selectedName});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Language"));
        // 15 rows do not fit: the list scrolls within 460 pixels.
        QCOMPARE(dialog.findChild<QScrollArea *>(QStringLiteral("languageList"))->height(),
                 PLanguageDialog::maximumListHeight);
    }

    void tapGivesTheTag()
    {
        QWidget owner;
        owner.show();
        auto *dialog = new PLanguageDialog(QStringLiteral("en-US"), &owner);
        auto task = openDialogForResult(dialog, &PLanguageDialog::chosenTag);
        // The tag is embedded in the row name, so the pt-BR row is found by its tag, and its text
        // is the native name.
        auto *row = dialog->findChild<PSettingsChoiceRow *>(QStringLiteral("languageOption_pt-BR"));
        QVERIFY(row);
        QCOMPARE(row->text(), QStringLiteral("Português (Brasil)"));
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        const auto settled = PTestWait::settle(std::move(task));
        // done must be true before value is dereferenced, so a task that is still pending fails
        // here, not at the dereference.
        QVERIFY(settled.done);
        QCOMPARE(*settled.value, std::optional<QString>(QStringLiteral("pt-BR")));
    }

    // A screen reader's action on a language (Qt's "Toggle" of a radio button, which checks it
    // without a click) takes it as a tap does; a click on the current language takes it too,
    // though it checks nothing.
    void aScreenReadersActionGivesTheTag_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("action");
        QTest::newRow("Toggle another language") << "languageOption_pt-BR" << QAccessibleActionInterface::toggleAction();
        QTest::newRow("a click on the current language") << "languageOption_en-US" << QStringLiteral("click");
    }
    void aScreenReadersActionGivesTheTag()
    {
        QFETCH(QString, row);
        QFETCH(QString, action);
        QWidget owner;
        owner.show();
        auto *dialog = new PLanguageDialog(QStringLiteral("en-US"), &owner);
        auto task = openDialogForResult(dialog, &PLanguageDialog::chosenTag);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *option = dialog->findChild<PSettingsChoiceRow *>(row);
        QVERIFY(option);
        QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(option)->actionInterface();
        if (action == QStringLiteral("click")) {
            option->click();
        } else {
            // Toggle must be the first action name the row lists before doAction runs it.
            QCOMPARE(actions->actionNames().first(), action);
            actions->doAction(action);
        }
        const auto settled = PTestWait::settle(std::move(task));
        QVERIFY(settled.done);
        // The expected tag is the part of the row name after the underscore.
        // "languageOption_pt-BR" gives "pt-BR", and "languageOption_en-US" gives "en-US", so
        // clicking the current language also answers with its tag.
        QCOMPARE(*settled.value, std::optional<QString>(row.section(u'_', 1)));
    }

    void closingGivesNothing()
    {
        QWidget owner;
        owner.show();
        auto *dialog = new PLanguageDialog(QStringLiteral("en-US"), &owner);
        auto task = openDialogForResult(dialog, &PLanguageDialog::chosenTag);
        // reject() ends the task without a choice, so its value is nullopt.
        dialog->reject();
        const auto settled = PTestWait::settle(std::move(task));
        QCOMPARE(*settled.value, std::nullopt);
    }

    // The dialog opens with the keyboard on the current language, in sight; a screen reader finds
    // the languages as radio buttons in a group named "Language", the current one checked. The
    // arrows move the keyboard from language to language (round at the ends) and choose nothing;
    // Space or Enter takes the one the keyboard is on.
    void opensOnTheCurrentLanguage_data()
    {
        QTest::addColumn<QString>("currentTag");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("taken");
        // Down moves to the next name in sorted order: English (US) goes to Español (es-ES),
        // Svenska goes to Čeština (cs-CZ), and Русский, the last name, wraps to Dansk (da-DK).
        QTest::newRow("English, Down, Space") << "en-US" << "English (US)" << int(Qt::Key_Space) << "es-ES";
        QTest::newRow("Russian (last), Down wraps, Enter") << "ru-RU" << "Русский" << int(Qt::Key_Return) << "da-DK";
        QTest::newRow("Swedish, Down, keypad Enter") << "sv-SE" << "Svenska" << int(Qt::Key_Enter) << "cs-CZ";
    }

    void opensOnTheCurrentLanguage()
    {
        QFETCH(QString, currentTag);
        QFETCH(QString, current);
        QFETCH(int, key);
        QFETCH(QString, taken);
        QWidget owner;
        owner.show();
        auto *dialog = new PLanguageDialog(currentTag, &owner);
        auto task = openDialogForResult(dialog, &PLanguageDialog::chosenTag);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *focused = qobject_cast<PSettingsChoiceRow *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(), current);
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("languageList"));
        // The focused row's rectangle is mapped into viewport coordinates and must lie wholly
        // inside the viewport. This shows the current language was scrolled into view, which
        // matters for a row near the bottom, such as Русский.
        const QRect inView(focused->mapTo(scroll->viewport(), QPoint()), focused->size());
        QVERIFY(scroll->viewport()->rect().contains(inView));

        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(focused);
        QCOMPARE(row->role(), QAccessible::RadioButton);
        QVERIFY(row->state().checked);
        QVERIFY(row->state().focused);
        QAccessibleInterface *group = row->parent();
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QStringLiteral("Language"));
        // Only children with the RadioButton role are counted, and there must be one per language.
        int radios = 0;
        for (int i = 0; i < group->childCount(); ++i) {
            if (group->child(i)->role() == QAccessible::RadioButton)
                ++radios;
        }
        QCOMPARE(radios, 15);
        // One stop for Tab: the current language.
        for (PSettingsChoiceRow *other : dialog->rows())
            QCOMPARE(bool(other->focusPolicy() & Qt::TabFocus), other == focused);

        QTest::keyClick(focused, Qt::Key_Down);
        auto *next = qobject_cast<PSettingsChoiceRow *>(QApplication::focusWidget());
        QVERIFY(next && next != focused);
        QVERIFY(dialog->isVisible());
        // After Down, the check stays on the original row and the dialog stays open, because
        // arrows move the focus, not the choice.
        QVERIFY(focused->isChecked());
        QVERIFY(!next->isChecked());
        // The int column is turned back into a Qt::Key. Space, Return and keypad Enter each take
        // the focused row, even though it is not checked.
        QTest::keyClick(next, Qt::Key(key));
        const auto settled = PTestWait::settle(std::move(task));
        QVERIFY(settled.done);
        QCOMPARE(*settled.value, std::optional<QString>(taken));
    }

    void homeAndEndReachTheEnds()
    {
        QWidget owner;
        owner.show();
        auto *dialog = new PLanguageDialog(QStringLiteral("de-DE"), &owner);
        auto task = openDialogForResult(dialog, &PLanguageDialog::chosenTag);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // Starting from Deutsch, End reaches the last name (Русский) and Home reaches the first
        // (Dansk). Up from the first row then wraps round to the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(qobject_cast<PSettingsChoiceRow *>(QApplication::focusWidget())->text(), QStringLiteral("Русский"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        QCOMPARE(qobject_cast<PSettingsChoiceRow *>(QApplication::focusWidget())->text(), QStringLiteral("Dansk"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(qobject_cast<PSettingsChoiceRow *>(QApplication::focusWidget())->text(), QStringLiteral("Русский"));
        dialog->reject();
        QCOMPARE(*PTestWait::settle(std::move(task)).value, std::nullopt);
    }

    // A dialog destroyed with its owner ends the wait with nothing.
    void destroyedWithItsOwnerGivesNothing()
    {
        auto owner = std::make_unique<QWidget>();
        owner->show();
        auto *dialog = new PLanguageDialog(QStringLiteral("en-US"), owner.get());
        auto task = openDialogForResult(dialog, &PLanguageDialog::chosenTag);
        // Resetting the owner also destroys the dialog as its child widget. The pending task must
        // still finish, with nullopt.
        owner.reset();
        const auto settled = PTestWait::settle(std::move(task));
        QCOMPARE(*settled.value, std::nullopt);
    }
};

P_TEST_MAIN(TestLanguageDialog)
#include "test_language_dialog.moc"
