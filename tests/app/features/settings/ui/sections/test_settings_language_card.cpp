/*
 * Checks the language card: its loading, error and pending states, the dialog it opens, and the
 * path from picking a language to the settings write and the switch of interface language. Backend
 * tests call start(), which signs in a new owner through the shared fixture. It builds the card
 * over the fixture's container and wires the world's render to pass the settings value and pending
 * flag to setState. The other tests build the card over a bare ProviderContainer and call setState
 * by hand. initTestCase pins the preferred locale to en-US, and cleanup clears the localization
 * scope so that a language chosen in one test does not leak into the next.
 */
#include "sections_test_support.h"

#include "app/features/settings/ui/sections/language_dialog.h"
#include "app/features/settings/ui/sections/settings_choice_row.h"
#include "app/features/settings/ui/sections/settings_language_card.h"
#include "platform/widgets/spinner.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>

using namespace PSectionsTest;

class TestSettingsLanguageCard : public QObject
{
    Q_OBJECT

    QPushButton *changeButton() const { return m_card->findChild<QPushButton *>(QStringLiteral("settingsLanguageButton")); }
    QString shownName() const { return m_card->findChild<QLabel *>(QStringLiteral("settingsLanguageName"))->text(); }

    // A fresh owner for every backend test, so no earlier test's stored language or writes are
    // seen.
    void start()
    {
        QVERIFY(!m_fx.backend->signInNewOwner(QStringLiteral("language")).isEmpty());
        m_fx.open();
        m_card = std::make_unique<PSettingsLanguageCard>(m_fx.world.container());
        m_fx.world.render = [this] { m_card->setState(m_fx.world.settingsValue(), m_fx.world.mutationPending()); };
        m_fx.world.listen();
        m_fx.world.render();
        m_card->resize(600, 200);
        m_card->show();
        QVERIFY(m_fx.world.settle());
        // QTRY is used because the card's locale can settle only after the row arrives. The log
        // and the fake's requests are cleared last, so later checks count only writes this test
        // caused.
        QTRY_COMPARE(PLocalization::of(m_card.get()).locale(), PLocale::fromTag(QStringLiteral("en-US")));
        m_fx.log.clear();
        m_fx.fake().clearRequests();
    }

    // Opens the dialog and taps the language with this tag.
    void choose(const QString &tag)
    {
        // QVERIFY in this helper returns only from the helper, so a missing dialog or row makes
        // the caller fail later, on its own checks.
        click(changeButton());
        auto *dialog = openDialog<PLanguageDialog>(m_card.get());
        QVERIFY(dialog);
        // Each language row is named languageOption_ followed by its tag, for example
        // languageOption_de-DE.
        auto *row = dialog->findChild<PSettingsChoiceRow *>(QStringLiteral("languageOption_") + tag);
        QVERIFY(row);
        click(row);
    }

private slots:
    void initTestCase()
    {
        m_fx.initTestCase();
        // The fixed time-zone plugin is registered once for the whole case and is unregistered by
        // plugin name in cleanupTestCase.
        m_zone = registerTimeZone();
        // Fixing the system's preferred locales to en-US makes the default language the same on
        // every machine; cleanupTestCase resets the override to empty.
        LocaleNotifier::setPreferredLocalesOverride([] { return QList<PLocale>{PLocale::fromTag(u"en-US")}; });
    }

    void init() { m_fx.init(); }

    void cleanup()
    {
        m_card.reset();
        m_fx.world.close();
        // Drops any locale a test set, such as sv-SE or de-DE, so the next test starts from the
        // default.
        PLocalizationScope::clear();
    }

    void cleanupTestCase()
    {
        m_fx.cleanupTestCase();
        LocaleNotifier::setPreferredLocalesOverride({});
        PPluginRegistry::instance().unregisterPlugin(QString::fromLatin1(PTimeZonePlugin::pluginName));
    }

    // Waits for the row: progress first, the error line on failure; pending disables the button.
    void followsTheRowAndThePendingFlag()
    {
        // No state has been pushed into this bare container yet, so the card starts in loading
        // mode: spinner shown and Change button hidden.
        ProviderContainer container;
        PSettingsLanguageCard card(container);
        card.show();
        QCOMPARE(card.title(), QStringLiteral("Language"));
        QVERIFY(card.findChild<PSpinner *>()->isVisible());
        QVERIFY(!card.findChild<QPushButton *>(QStringLiteral("settingsLanguageButton"))->isVisible());

        // The error line shows the fallback text, not the error's own message.
        card.setState(AsyncValue<UserSettings>::error(PStateError(QStringLiteral("x"))), false);
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("settingsSectionError"))->text(),
                 QStringLiteral("Please try again later."));

        const auto row = AsyncValue<UserSettings>::data(UserSettings(QStringLiteral("u"), PUtcTimestamp()));
        card.setState(row, false);
        auto *button = card.findChild<QPushButton *>(QStringLiteral("settingsLanguageButton"));
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("Change"));
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("settingsLanguageName"))->text(), QStringLiteral("English (US)"));
        // Same row, pending now true: the button is disabled, and the click below opens no dialog
        // even after queued events run.
        card.setState(row, true);
        QVERIFY(!button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        PTestWait::settleEvents();
        QCOMPARE(openDialogCount<PLanguageDialog>(&card), 0);
    }

    // The dialog marks the language in effect.
    void dialogMarksTheLanguageInEffect()
    {
        // The name shown comes from the scope's locale set here, so sv-SE reads Svenska.
        PLocalizationScope::setLocale(PLocale::fromTag(QStringLiteral("sv-SE")));
        ProviderContainer container;
        PSettingsLanguageCard card(container);
        card.setState(AsyncValue<UserSettings>::data(UserSettings(QStringLiteral("u"), PUtcTimestamp())), false);
        card.show();
        QCOMPARE(card.findChild<QLabel *>(QStringLiteral("settingsLanguageName"))->text(), QStringLiteral("Svenska"));
        click(card.findChild<QPushButton *>(QStringLiteral("settingsLanguageButton")));
        auto *dialog = openDialog<PLanguageDialog>(&card);
        QVERIFY(dialog);
        QStringList selected;
        // Collecting every selected row, rather than testing one, proves that only the language in
        // effect is marked.
        for (PSettingsChoiceRow *row : dialog->rows()) {
            if (row->isSelected())
                selected << row->objectName();
        }
        QCOMPARE(selected, QStringList{QStringLiteral("languageOption_sv-SE")});
        dialog->reject();
    }

    // To German and back: each choice is stored in the row and becomes the interface language. A
    // screen reader hears which language "Change" changes (its description), in effect or new.
    void switchesToGermanAndBack()
    {
        start();
        QAccessibleInterface *change = QAccessible::queryAccessibleInterface(changeButton());
        QCOMPARE(change->text(QAccessible::Name), QStringLiteral("Change"));
        // The button's name stays Change, and its accessible description carries the language it
        // would change.
        QCOMPARE(change->text(QAccessible::Description), QStringLiteral("English (US)"));
        choose(QStringLiteral("de-DE"));
        QTRY_COMPARE(shownName(), QStringLiteral("Deutsch"));
        QCOMPARE(m_card->title(), QStringLiteral("Sprache"));
        QCOMPARE(change->text(QAccessible::Description), QStringLiteral("Deutsch"));
        QVERIFY(m_fx.world.settle());
        QCOMPARE(m_fx.world.settingsValue().value()->language(), QStringLiteral("de-DE"));
        // One request carrying only the language key.
        QCOMPARE(m_fx.settingsWrites(), (QList<QJsonObject>{QJsonObject{{QStringLiteral("language"), QStringLiteral("de-DE")}}}));

        // Switching back also restores the English title, so the title follows the interface
        // locale and is not fixed when the card is built.
        choose(QStringLiteral("en-US"));
        QTRY_COMPARE(shownName(), QStringLiteral("English (US)"));
        QCOMPARE(m_card->title(), QStringLiteral("Language"));
        QVERIFY(m_fx.world.settle());
        QCOMPARE(m_fx.world.settingsValue().value()->language(), QStringLiteral("en-US"));
        QVERIFY(m_fx.toasts().errors().isEmpty());
    }

    // Choosing the language in effect is still written.
    void currentLanguageIsStillWritten()
    {
        start();
        choose(QStringLiteral("en-US"));
        // A write is expected even though en-US is already in effect, so the card does not skip a
        // choice that equals the current language.
        QTRY_COMPARE(m_fx.settingsWrites(),
                     (QList<QJsonObject>{QJsonObject{{QStringLiteral("language"), QStringLiteral("en-US")}}}));
        QVERIFY(m_fx.world.settle());
        QCOMPARE(shownName(), QStringLiteral("English (US)"));
    }

    void closingTheDialogChangesNothing()
    {
        start();
        click(changeButton());
        auto *dialog = openDialog<PLanguageDialog>(m_card.get());
        QVERIFY(dialog);
        dialog->reject();
        QTRY_COMPARE(openDialogCount<PLanguageDialog>(m_card.get()), 0);
        QTest::qWait(50); // a fixed wait: nothing is written in it
        QVERIFY(m_fx.settingsWrites().isEmpty());
    }

    // A failed write shows the user text; the language stays.
    void failedWriteShowsTheToast()
    {
        start();
        // Offline, the write for fr-FR fails. The toast must be user text without an exception
        // name, and the locale and shown name stay en-US.
        m_fx.fake().goOffline();
        choose(QStringLiteral("fr-FR"));
        QTRY_COMPARE(m_fx.toasts().errors().size(), 1);
        QVERIFY(!m_fx.toasts().errors().constFirst().contains(QStringLiteral("Exception")));
        // Waiting for the pending flag to drop first makes sure the locale check runs after the
        // failure has been handled.
        QTRY_VERIFY(!m_fx.world.mutationPending());
        QCOMPARE(PLocalization::of(m_card.get()).locale(), PLocale::fromTag(QStringLiteral("en-US")));
        QCOMPARE(shownName(), QStringLiteral("English (US)"));
    }

private:
    // The shared fixture holds the backend, the world, the log and the toasts that every backend
    // test goes through.
    PSectionsTest::Fixture m_fx;
    std::shared_ptr<FixedTimeZonePlugin> m_zone;
    std::unique_ptr<PSettingsLanguageCard> m_card;
};

P_TEST_MAIN(TestSettingsLanguageCard)
#include "test_settings_language_card.moc"
