/*
 * Builds the critical-threshold picker on top of PSettingsChoiceDialog. A Setup supplies the
 * object names, width and title, and the constructor then adds one row per value from 1 to 5. Row
 * texts are lambdas that take a context, so the base can ask for them in that context's language.
 * chosenThreshold maps the chosen row index back to a threshold.
 */
#include "app/features/settings/ui/sections/critical_threshold_dialog.h"

#include "app/features/settings/ui/locale/settings_strings.h"

namespace {

PSettingsChoiceDialog::Setup thresholdSetup()
{
    PSettingsChoiceDialog::Setup setup;
    setup.objectName = QStringLiteral("criticalThresholdDialog");
    setup.minimumWidth = 280;
    // The title is a function of the context rather than a fixed string, so it is produced in
    // whatever language that context carries.
    setup.title = [](const QObject *context) {
        return PSettingsStrings::tr(PSettingsStrings::criticalRatingThreshold, context);
    };
    setup.cancelName = QStringLiteral("criticalThresholdCancel");
    return setup;
}

} // namespace

PCriticalThresholdDialog::PCriticalThresholdDialog(int currentThreshold, QWidget *parent)
    : PSettingsChoiceDialog(thresholdSetup(), parent)
{
    // Rows are added in ascending order, so row i holds threshold minimumThreshold + i;
    // chosenThreshold depends on this. A currentThreshold outside 1 … 5 matches no row.
    for (int value = minimumThreshold; value <= maximumThreshold; ++value) {
        addRow(QStringLiteral("criticalThresholdOption%1").arg(value),
               [value](const QObject *context) { return thresholdText(context, value); }, value == currentThreshold,
               [value](const QObject *context) { return spokenThreshold(context, value); });
    }
    // The constructor adds all rows first, then calls finishRows, then render.
    finishRows();
    render();
}

QString PCriticalThresholdDialog::thresholdText(const QObject *context, int threshold)
{
    return PSettingsStrings::trArgs(PSettingsStrings::criticalRatingAtMostStars, context,
                                    {{QStringLiteral("threshold"), threshold}});
}

QString PCriticalThresholdDialog::spokenThreshold(const QObject *context, int threshold)
{
    // The threshold fills the placeholder and is passed again as the count, which picks the plural
    // form ("1 star" or "2 stars").
    return PSettingsStrings::tpArgs(PSettingsStrings::criticalRatingAtMostStarsSpoken, context,
                                    {{QStringLiteral("threshold"), threshold}}, threshold);
}

std::optional<int> PCriticalThresholdDialog::chosenThreshold() const
{
    // For example, chosen index 2 gives 1 + 2 = 3.
    if (const std::optional<int> index = chosenIndex())
        return minimumThreshold + *index;
    return std::nullopt;
}
