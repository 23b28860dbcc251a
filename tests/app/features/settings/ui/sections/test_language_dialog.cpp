#include "app/features/settings/ui/sections/language_dialog.h"
#include "app/features/settings/ui/sections/settings_choice_row.h"
#include "app/ui/locale/localization.h"
#include "app/ui/widgets/open_dialog.h"

#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QScrollArea>
#include <QTest>
#include <QWidget>

class TestLanguageDialog : public QObject
{
    Q_OBJECT

    static QStringList expectedOrder()
    {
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
        auto *row = dialog->findChild<PSettingsChoiceRow *>(QStringLiteral("languageOption_pt-BR"));
        QVERIFY(row);
        QCOMPARE(row->text(), QStringLiteral("Português (Brasil)"));
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        const auto settled = PTestWait::settle(std::move(task));
        QVERIFY(settled.done);
        QCOMPARE(*settled.value, std::optional<QString>(QStringLiteral("pt-BR")));
    }

    void closingGivesNothing()
    {
        QWidget owner;
        owner.show();
        auto *dialog = new PLanguageDialog(QStringLiteral("en-US"), &owner);
        auto task = openDialogForResult(dialog, &PLanguageDialog::chosenTag);
        dialog->reject();
        const auto settled = PTestWait::settle(std::move(task));
        QCOMPARE(*settled.value, std::nullopt);
    }

    // A dialog destroyed with its owner ends the wait with nothing.
    void destroyedWithItsOwnerGivesNothing()
    {
        auto owner = std::make_unique<QWidget>();
        owner->show();
        auto *dialog = new PLanguageDialog(QStringLiteral("en-US"), owner.get());
        auto task = openDialogForResult(dialog, &PLanguageDialog::chosenTag);
        owner.reset();
        const auto settled = PTestWait::settle(std::move(task));
        QCOMPARE(*settled.value, std::nullopt);
    }
};

P_TEST_MAIN(TestLanguageDialog)
#include "test_language_dialog.moc"
