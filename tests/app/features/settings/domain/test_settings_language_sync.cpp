/*
 * Table tests for resolveSettingsLanguageSyncAction, which takes the app's shown tag and the
 * stored language and decides whether the stored one must be brought into the app. Stored values
 * are read loosely. A bare code or an underscore form of the shown language counts as the same.
 * Regional variants such as pt-BR and pt-PT differ, and an unsupported value counts as en-US.
 */
#include "app/features/settings/domain/settings_language_sync.h"
#include "support/test_main.h"

#include <QTest>

// The enum must be a registered metatype to serve as a QTest data column.
Q_DECLARE_METATYPE(PSettingsLanguageSyncAction)

// Whether the stored language has to be brought to the app.
class TestSettingsLanguageSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolvesToOneSupportedLocale_data()
    {
        QTest::addColumn<QString>("appTag");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<PSettingsLanguageSyncAction>("action");

        const auto none = PSettingsLanguageSyncAction::none;
        const auto hydrate = PSettingsLanguageSyncAction::hydrateLocalFromSettings;
        QTest::newRow("same tag") << "en-US" << "en-US" << none;
        QTest::newRow("German stored, English shown") << "en-US" << "de-DE" << hydrate;
        QTest::newRow("bare pt while pt-PT is shown") << "pt-PT" << "pt" << none;
        QTest::newRow("pt-BR stored while pt-PT is shown") << "pt-PT" << "pt-BR" << hydrate;
        QTest::newRow("bare code of the shown language") << "de-DE" << "de" << none;
        QTest::newRow("underscore form") << "fr-FR" << "fr_FR" << none;
        QTest::newRow("unsupported stored language is en-US") << "en-US" << "xx-YY" << none;
        // "xx" falls back to en-US, which differs from German, so hydrating is needed.
        QTest::newRow("unsupported stored language while German is shown") << "de-DE" << "xx" << hydrate;
        QTest::newRow("empty stored language") << "en-US" << "" << none;
    }

    void resolvesToOneSupportedLocale()
    {
        QFETCH(QString, appTag);
        QFETCH(QString, stored);
        QFETCH(PSettingsLanguageSyncAction, action);
        QCOMPARE(resolveSettingsLanguageSyncAction(appTag, stored), action);
    }

    void actionsInTheirOrder()
    {
        // Pins the numeric values, so reordering the enum is noticed.
        QCOMPARE(static_cast<int>(PSettingsLanguageSyncAction::none), 0);
        QCOMPARE(static_cast<int>(PSettingsLanguageSyncAction::hydrateLocalFromSettings), 1);
    }
};

P_TEST_GUILESS_MAIN(TestSettingsLanguageSync)
#include "test_settings_language_sync.moc"
