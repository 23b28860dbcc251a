/*
 * Maps a weekday key to its translated day name through a fixed table of the seven lowercase keys,
 * after normalizing the key.
 */
#include "app/features/settings/ui/sections/weekday_label.h"

#include "app/utils/weekly_summary_schedule.h"
#include "app/features/settings/ui/locale/settings_strings.h"

#include <QHash>

QString weekdayLabel(const QObject *context, const QString &weekday)
{
    // Built on the first call and shared by every later call.
    static const QHash<QString, PSettingsStrings::Key> keys{
        {QStringLiteral("monday"), PSettingsStrings::monday},
        {QStringLiteral("tuesday"), PSettingsStrings::tuesday},
        {QStringLiteral("wednesday"), PSettingsStrings::wednesday},
        {QStringLiteral("thursday"), PSettingsStrings::thursday},
        {QStringLiteral("friday"), PSettingsStrings::friday},
        {QStringLiteral("saturday"), PSettingsStrings::saturday},
        {QStringLiteral("sunday"), PSettingsStrings::sunday},
    };
    const QString normalized = normalizeWeeklySummaryWeekday(weekday);
    // A normalized key that is not in the table falls back to Monday's string.
    return PSettingsStrings::tr(keys.value(normalized, PSettingsStrings::monday), context);
}
