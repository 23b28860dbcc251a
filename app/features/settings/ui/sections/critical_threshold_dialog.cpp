#include "app/features/settings/ui/sections/critical_threshold_dialog.h"

#include "app/features/settings/ui/locale/settings_strings.h"

namespace {

PSettingsChoiceDialog::Setup thresholdSetup()
{
    PSettingsChoiceDialog::Setup setup;
    setup.objectName = QStringLiteral("criticalThresholdDialog");
    setup.minimumWidth = 280;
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
    for (int value = minimumThreshold; value <= maximumThreshold; ++value) {
        const auto text = [value](const QObject *context) {
            return PSettingsStrings::trArgs(PSettingsStrings::criticalRatingAtMostStars, context,
                                            {{QStringLiteral("threshold"), value}});
        };
        addRow(QStringLiteral("criticalThresholdOption%1").arg(value), text, value == currentThreshold);
    }
    finishRows();
    render();
}

std::optional<int> PCriticalThresholdDialog::chosenThreshold() const
{
    if (const std::optional<int> index = chosenIndex())
        return minimumThreshold + *index;
    return std::nullopt;
}
