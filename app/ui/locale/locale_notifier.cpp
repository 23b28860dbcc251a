/*
 * Holds the interface locale and theme mode as notifier state. LocaleNotifier starts from the
 * stored language, or else from the best supported match among the host's preferred locales.
 * setLocale stores the new tag before publishing it, and a generation counter lets a later call
 * supersede earlier ones. A failed or declined change writes the previous tag back.
 * ThemeModeNotifier writes the mode first and publishes it afterwards.
 */
#include "app/ui/locale/locale_notifier.h"

#include "app/ui/locale/interface_preferences.h"
#include "app/ui/locale/localization.h"
#include "platform/async/async.h"

#include <QLocale>

namespace {
// A function-local static that is empty until setPreferredLocalesOverride sets it. While it is
// set, it replaces the host's list.
std::function<QList<PLocale>()> &preferredLocalesOverride()
{
    static std::function<QList<PLocale>()> preferred;
    return preferred;
}

QList<PLocale> hostPreferredLocales()
{
    if (const auto &preferred = preferredLocalesOverride())
        return preferred();
    QList<PLocale> locales;
    // uiLanguages lists the host's languages in order of preference, so the most preferred locale
    // comes first.
    for (const QString &tag : QLocale::system().uiLanguages())
        locales << PLocale::fromTag(tag);
    return locales;
}
} // namespace

const NotifierProvider<LocaleNotifier> localeNotifierProvider{QStringLiteral("localeNotifierProvider")};
const NotifierProvider<ThemeModeNotifier> themeModeNotifierProvider{QStringLiteral("themeModeNotifierProvider")};

void LocaleNotifier::setPreferredLocalesOverride(std::function<QList<PLocale>()> preferred)
{
    preferredLocalesOverride() = std::move(preferred);
}

PLocale LocaleNotifier::build()
{
    // A stored language takes priority over every host preference.
    if (const std::optional<QString> stored = ref().watch(interfacePreferencesProvider)->language())
        return PLocalization::localeForLanguageCode(*stored);
    return PLocalization::resolveSupportedLocaleList(hostPreferredLocales());
}

QCoro::Task<bool> LocaleNotifier::setLocale(QString languageCodeOrTag, std::optional<int> expectedGeneration,
                                            std::function<bool()> shouldApply)
{
    // Stale callers are refused before anything is written. For example, a caller that read
    // generation 3 gets false once another call has raised it to 4.
    if (!mounted() || (expectedGeneration && *expectedGeneration != m_generation))
        co_return false;

    const PLocale target = PLocalization::localeForLanguageCode(languageCodeOrTag);
    // The previous tag is captured before any write and is used to roll back.
    const QString previousTag = PLocalization::localeTag(state());
    // The counter is raised at call time. If two calls take generations 1 and 2, the first one
    // finds 2 in applyChange and returns false, so only the second stores its tag.
    const int generation = ++m_generation;
    const Ref callRef = ref();

    // A named operation: GCC 12 destroys temporaries of a co_await expression twice.
    auto change = [this, alive = aliveToken(), callRef, generation, target, previousTag,
                   shouldApply]() -> QCoro::Task<bool> {
            // A change runs on a later turn of the event loop, so calls made one after another
            // are all accepted before the first of them stores anything.
            co_await PAsync::delay(std::chrono::milliseconds(0));
            // The token is false once the notifier is gone, and then the delayed change does
            // nothing.
            if (!alive)
                co_return false;
            co_return co_await applyChange(callRef, generation, target, previousTag, shouldApply);
    };
    const bool applied = co_await m_changes.run(std::move(change));
    co_return applied;
}

QCoro::Task<bool> LocaleNotifier::applyChange(Ref callRef, int generation, PLocale target, QString previousTag,
                                              std::function<bool()> shouldApply)
{
    // A fresh token is taken so the notifier's lifetime can be checked after each await.
    const PAliveToken alive = aliveToken();
    if (m_generation != generation)
        co_return false;

    const auto preferences = callRef.read(interfacePreferencesProvider);
    const QString targetTag = PLocalization::localeTag(target);
    // The error is kept outside the handler because co_await is not allowed inside a catch block.
    std::exception_ptr writeError;
    try {
        co_await preferences->setLanguage(targetTag);
    } catch (...) {
        writeError = std::current_exception();
    }
    if (writeError) {
        // The rollback runs only while this call is still the newest one, so it never overwrites
        // the tag a later call stored.
        if (alive && m_generation == generation) {
            try {
                co_await preferences->setLanguage(previousTag);
            } catch (...) {
                // The first failure is the one the caller hears about.
            }
        }
        // The caller gets the original write error even when the rollback succeeded.
        std::rethrow_exception(writeError);
    }
    // If a newer call started during the write, it owns the stored value, so there is no rollback
    // here.
    if (!alive || m_generation != generation)
        co_return false;

    // shouldApply runs only while the calling ref is mounted, and an exception from it counts as a
    // decline.
    bool mayApply = callRef.mounted();
    if (mayApply && shouldApply) {
        try {
            mayApply = shouldApply();
        } catch (...) {
            mayApply = false;
        }
    }
    // Mounting is checked again because shouldApply may run arbitrary code.
    if (mayApply && alive && callRef.mounted()) {
        setState(target);
        co_return true;
    }
    // For a declined change, the previous tag is stored again so the stored language matches the
    // published locale.
    co_await preferences->setLanguage(previousTag);
    co_return false;
}

ThemeMode ThemeModeNotifier::build()
{
    try {
        // A stored value that is not text throws, and the mode then falls back to System.
        return ref().watch(interfacePreferencesProvider)->themeMode();
    } catch (...) {
        return ThemeMode::System;
    }
}

QCoro::Task<void> ThemeModeNotifier::setThemeMode(ThemeMode mode)
{
    const PAliveToken alive = aliveToken();
    const Ref callRef = ref();
    const std::shared_ptr<PInterfacePreferences> preferences = callRef.read(interfacePreferencesProvider);
    // If the write throws, the exception reaches the caller and the state stays unchanged.
    co_await preferences->setThemeMode(mode);
    // The notifier may have been disposed while the write was in progress.
    if (alive && mounted())
        setState(mode);
}
