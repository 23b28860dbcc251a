/*
 * Checks that the locale and theme-mode notifiers take their starting value from stored
 * preferences, resolve requested codes to supported locales before writing them, and handle
 * superseded, refused and failing changes. Each test builds a Device whose fake preferences plugin
 * outlives the provider containers that start() builds over it, so a second start() acts as an app
 * restart. init pins the host's preferred locales to de-DE so fallback cases give a fixed answer,
 * and cleanup resets that override. setLocale and setThemeMode return pending results;
 * PTestWait::settle waits for them, value tells whether the change took effect, and error carries
 * a failed write.
 */
#include "app/data/shared_prefs_data_source.h"
#include "app/providers/core_providers.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "support/fake_plugins.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QTest>

namespace {
// One "device": the preferences outlive the containers built over them (a restart).
struct Device
{
    // The fake plugin holds the raw key/value map and the failWrites switch; both are shared by
    // every container this device starts.
    std::shared_ptr<PFakePreferencesPlugin> preferences = std::make_shared<PFakePreferencesPlugin>();
    ParlivoLoggerPtr logger = std::make_shared<ParlivoLogger>(false);

    // Each start wraps the same plugin in a fresh data source and waits for initialize to finish
    // before building the container, so the data source is ready before any provider reads through
    // it.
    std::unique_ptr<ProviderContainer> start()
    {
        auto prefs = std::make_shared<PSharedPrefsDataSource>(preferences);
        PTestWait::settle(prefs->initialize(logger));
        return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            loggerProvider.overrideWithValue(logger),
            sharedPrefsDataSourceProvider.overrideWithValue(prefs),
        });
    }
    // Reads the raw stored language; an absent key gives an invalid QVariant, whose text is empty.
    QString stored() const { return preferences->values.value(QStringLiteral("app_language")).toString(); }
};

QString tagOf(ProviderContainer &container)
{
    return PLocalization::localeTag(container.read(localeNotifierProvider));
}
} // namespace

class TestLocaleNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Pinning the host preference to de-DE makes the "nothing stored" row and every
    // unchanged-locale check expect de-DE.
    void init() { LocaleNotifier::setPreferredLocalesOverride([] { return QList<PLocale>{PLocale::fromTag(u"de-DE")}; }); }
    // An empty function resets the override after each test.
    void cleanup() { LocaleNotifier::setPreferredLocalesOverride({}); }

    void startLocale_data();
    void startLocale();
    void setLocaleResolves_data();
    void setLocaleResolves();
    void laterCallSupersedesEarlier();
    void staleGenerationRefusedAtOnce();
    void refusedPredicateRestoresPreviousTag();
    void failingPredicateCountsAsRefused();
    void failedWriteReachesCallerAndChainGoesOn();
    void themeModeWritesThenSwitchesAndSurvivesRestart();
    void themeModeWriteFailureKeepsState();
    void corruptThemeModeGivesSystem();
};

void TestLocaleNotifier::startLocale_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stored en_GB") << QVariant(QStringLiteral("en_GB")) << QStringLiteral("en-GB");
    // A stored key, even one holding an empty string, beats the host preference; the empty code
    // resolves to the en-US default rather than de-DE.
    QTest::newRow("empty stored value wins over the host") << QVariant(QString()) << QStringLiteral("en-US");
    QTest::newRow("nothing stored: host preference") << QVariant() << QStringLiteral("de-DE");
}

void TestLocaleNotifier::startLocale()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    Device device;
    // The invalid QVariant row inserts nothing, so the key is absent and the host preference
    // applies.
    if (stored.isValid())
        device.preferences->values.insert(QStringLiteral("app_language"), stored);
    auto container = device.start();
    QCOMPARE(tagOf(*container), expected);
}

void TestLocaleNotifier::setLocaleResolves_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pt_BR") << QStringLiteral("pt_BR") << QStringLiteral("pt-BR");
    // de_AT has no supported locale of its own, so it resolves to de-DE; the check on stored()
    // shows the resolved tag, not the raw code, is what gets written.
    QTest::newRow("de_AT") << QStringLiteral("de_AT") << QStringLiteral("de-DE");
    QTest::newRow("unknown") << QStringLiteral("xx") << QStringLiteral("en-US");
}

void TestLocaleNotifier::setLocaleResolves()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    Device device;
    auto container = device.start();
    auto &notifier = container->notifier(localeNotifierProvider);
    const auto result = PTestWait::settle(notifier.setLocale(code));
    QVERIFY(!result.error);
    QVERIFY(*result.value);
    QCOMPARE(tagOf(*container), expected);
    QCOMPARE(device.stored(), expected);
}

// Both calls are made before either is awaited; each raises the generation, so it reads 2 and only
// the later call reports true.
void TestLocaleNotifier::laterCallSupersedesEarlier()
{
    Device device;
    auto container = device.start();
    auto &notifier = container->notifier(localeNotifierProvider);
    auto first = notifier.setLocale(QStringLiteral("de"));
    auto second = notifier.setLocale(QStringLiteral("fr"));
    QCOMPARE(notifier.generation(), 2);
    QCOMPARE(*PTestWait::settle(std::move(first)).value, false);
    QCOMPARE(*PTestWait::settle(std::move(second)).value, true);
    QCOMPARE(tagOf(*container), QStringLiteral("fr-FR"));
    // The superseded call never wrote.
    QCOMPARE(device.stored(), QStringLiteral("fr-FR"));
    // Scans every stored value, not just app_language, for the superseded de-DE.
    QVERIFY(!device.preferences->values.values().contains(QStringLiteral("de-DE")));
}

void TestLocaleNotifier::staleGenerationRefusedAtOnce()
{
    Device device;
    auto container = device.start();
    auto &notifier = container->notifier(localeNotifierProvider);
    PTestWait::settle(notifier.setLocale(QStringLiteral("fr")));
    QCOMPARE(notifier.generation(), 1);
    // Passing generation 0 while the notifier is at 1 refuses the call at once: it yields false
    // and does not raise the generation.
    const auto result = PTestWait::settle(notifier.setLocale(QStringLiteral("it"), 0));
    QCOMPARE(*result.value, false);
    QCOMPARE(notifier.generation(), 1);
    QCOMPARE(tagOf(*container), QStringLiteral("fr-FR"));
}

void TestLocaleNotifier::refusedPredicateRestoresPreviousTag()
{
    Device device;
    device.preferences->values.insert(QStringLiteral("app_language"), QStringLiteral("es-ES"));
    auto container = device.start();
    auto &notifier = container->notifier(localeNotifierProvider);
    // The third argument is a predicate checked before the change lands; returning false leaves
    // both the live tag and the stored value at es-ES.
    const auto result = PTestWait::settle(notifier.setLocale(QStringLiteral("nl"), std::nullopt, [] { return false; }));
    QCOMPARE(*result.value, false);
    QCOMPARE(tagOf(*container), QStringLiteral("es-ES"));
    QCOMPARE(device.stored(), QStringLiteral("es-ES"));
}

void TestLocaleNotifier::failingPredicateCountsAsRefused()
{
    Device device;
    auto container = device.start();
    auto &notifier = container->notifier(localeNotifierProvider);
    // A predicate that throws is treated like one returning false: the result carries no error,
    // and the locale stays at the host's de-DE.
    const auto result = PTestWait::settle(notifier.setLocale(QStringLiteral("nl"), std::nullopt, []() -> bool {
        throw PStateError(QStringLiteral("user changed"));
    }));
    QVERIFY(!result.error);
    QCOMPARE(*result.value, false);
    QCOMPARE(tagOf(*container), QStringLiteral("de-DE"));
}

void TestLocaleNotifier::failedWriteReachesCallerAndChainGoesOn()
{
    Device device;
    auto container = device.start();
    auto &notifier = container->notifier(localeNotifierProvider);
    // With failWrites set, the write error reaches the caller as a PGeneralException, and the live
    // locale is not switched.
    device.preferences->failWrites = true;
    const auto failed = PTestWait::settle(notifier.setLocale(QStringLiteral("sv")));
    QVERIFY(failed.error);
    QVERIFY(PErrors::as<PGeneralException>(failed.error));
    QCOMPARE(tagOf(*container), QStringLiteral("de-DE"));

    // After a failed write, a later call still runs and succeeds, so one failure does not stall
    // the calls that follow.
    device.preferences->failWrites = false;
    const auto next = PTestWait::settle(notifier.setLocale(QStringLiteral("pl")));
    QVERIFY(!next.error);
    QCOMPARE(*next.value, true);
    QCOMPARE(tagOf(*container), QStringLiteral("pl-PL"));
}

void TestLocaleNotifier::themeModeWritesThenSwitchesAndSurvivesRestart()
{
    // The inner scope destroys the first container; restarted reads the "dark" string the first
    // one wrote.
    Device device;
    {
        auto container = device.start();
        QCOMPARE(container->read(themeModeNotifierProvider), ThemeMode::System);
        QVERIFY(!PTestWait::settle(container->notifier(themeModeNotifierProvider).setThemeMode(ThemeMode::Dark)).error);
        QCOMPARE(container->read(themeModeNotifierProvider), ThemeMode::Dark);
        QCOMPARE(device.preferences->values.value(QStringLiteral("app_theme_mode")).toString(), QStringLiteral("dark"));
    }
    auto restarted = device.start();
    QCOMPARE(restarted->read(themeModeNotifierProvider), ThemeMode::Dark);
}

void TestLocaleNotifier::themeModeWriteFailureKeepsState()
{
    Device device;
    auto container = device.start();
    // A failed theme write reports an error and leaves the mode at its System default.
    device.preferences->failWrites = true;
    const auto result = PTestWait::settle(container->notifier(themeModeNotifierProvider).setThemeMode(ThemeMode::Light));
    QVERIFY(result.error);
    QCOMPARE(container->read(themeModeNotifierProvider), ThemeMode::System);
}

void TestLocaleNotifier::corruptThemeModeGivesSystem()
{
    Device device;
    // A stored value that is not a recognised mode string, here the integer 42, falls back to
    // System.
    device.preferences->values.insert(QStringLiteral("app_theme_mode"), 42);
    auto container = device.start();
    QCOMPARE(container->read(themeModeNotifierProvider), ThemeMode::System);
}

P_TEST_GUILESS_MAIN(TestLocaleNotifier)
#include "test_locale_notifier.moc"
