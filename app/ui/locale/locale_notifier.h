#pragma once

#include "app/ui/design/theme_mode.h"
#include "app/ui/locale/locale.h"
#include "platform/async/serial_chain.h"
#include "platform/state/state.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The interface language: one of the supported locales, stored on the device as "app_language"
// (PInterfacePreferences).
// Changes come from several places (the settings, the account after sign-in, the settings sync),
// so they run one at a time; a caller can make its change conditional on the generation it read
// and on a predicate checked when the change would apply.
class LocaleNotifier : public Notifier<PLocale>
{
public:
    PLocale build() override;

    // True when the locale became the state; false when the call was refused, superseded or not
    // applied. Fails when storing the language fails (after a best-effort restore of the previous tag).
    QCoro::Task<bool> setLocale(QString languageCodeOrTag, std::optional<int> expectedGeneration = std::nullopt,
                                std::function<bool()> shouldApply = {});

    // Grows with every accepted setLocale call.
    int generation() const { return m_generation; }

    // The host's preferred locales, in order; replaceable in tests.
    static void setPreferredLocalesOverride(std::function<QList<PLocale>()> preferred);

private:
    QCoro::Task<bool> applyChange(Ref callRef, int generation, PLocale target, QString previousTag,
                                  std::function<bool()> shouldApply);

    int m_generation = 0;
    PSerialChain m_changes;
};

// Light, dark or following the system; stored on the device as "app_theme_mode".
class ThemeModeNotifier : public Notifier<ThemeMode>
{
public:
    ThemeMode build() override;
    // Writes the mode first; only then sets the state. A failed write leaves the state and reaches
    // the caller.
    QCoro::Task<void> setThemeMode(ThemeMode mode);
};

extern const NotifierProvider<LocaleNotifier> localeNotifierProvider;
extern const NotifierProvider<ThemeModeNotifier> themeModeNotifierProvider;
