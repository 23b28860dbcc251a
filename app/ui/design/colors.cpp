/*
 * Answers colour queries from screens. The light and the dark sets of values are each built once,
 * on first use, and kept for the process, and values picks one by brightness. Each named getter
 * looks up the brightness through PDesign::isDarkShown and returns a copy of its field. The
 * brightness is read again on every call, so a screen that asks after a theme switch gets the
 * other set.
 */
#include "app/ui/design/colors.h"

#include "app/ui/design/design.h"

namespace {

PColors::Values makeLight()
{
    PColors::Values v;
    v.primary = QColor::fromRgba(0xFF1152D4);
    v.primarySoft = QColor::fromRgba(0xFFE8F0FF);
    v.border = QColor::fromRgba(0xFFE6EAF2);
    v.pageBackground = QColor::fromRgba(0xFFF5F7FB);
    v.cardSurface = QColor::fromRgba(0xFFF8F8FA);
    v.panelSurface = QColor::fromRgba(0xFFFFFFFF);
    v.textPrimary = QColor::fromRgba(0xFF1A1A1A);
    v.textSecondary = QColor::fromRgba(0xFF6B7280);
    v.positive = QColor::fromRgba(0xFF22C55E);
    return v;
}

PColors::Values makeDark()
{
    PColors::Values v;
    v.primary = QColor::fromRgba(0xFF7EADF8);
    v.primarySoft = QColor::fromRgba(0xFF2C4370);
    v.border = QColor::fromRgba(0xFF2E2F4A);
    v.pageBackground = QColor::fromRgba(0xFF1A1B2E);
    v.cardSurface = QColor::fromRgba(0xFF252640);
    v.panelSurface = QColor::fromRgba(0xFF252640);
    v.textPrimary = QColor::fromRgba(0xFFF0F0F5);
    v.textSecondary = QColor::fromRgba(0xFF9A9AB0);
    v.positive = QColor::fromRgba(0xFF66D98A);
    return v;
}

// Every getter goes through here, so each lookup follows the theme PDesign recorded last, or the
// system appearance before any theme was applied.
const PColors::Values &current(const QWidget *context)
{
    return PColors::values(PColors::isDark(context));
}

} // namespace

const PColors::Values &PColors::lightValues()
{
    // A function-local static is initialised once, on the first call, and the standard makes that
    // initialisation thread-safe; the returned reference stays valid for the rest of the program.
    static const Values values = makeLight();
    return values;
}

const PColors::Values &PColors::darkValues()
{
    static const Values values = makeDark();
    return values;
}

const PColors::Values &PColors::values(bool dark)
{
    return dark ? darkValues() : lightValues();
}

bool PColors::isDark(const QWidget *context)
{
    return PDesign::isDarkShown(context);
}

QColor PColors::primary(const QWidget *context)
{
    return current(context).primary;
}

QColor PColors::primarySoft(const QWidget *context)
{
    return current(context).primarySoft;
}

QColor PColors::border(const QWidget *context)
{
    return current(context).border;
}

QColor PColors::pageBackground(const QWidget *context)
{
    return current(context).pageBackground;
}

QColor PColors::cardSurface(const QWidget *context)
{
    return current(context).cardSurface;
}

QColor PColors::panelSurface(const QWidget *context)
{
    return current(context).panelSurface;
}

QColor PColors::textPrimary(const QWidget *context)
{
    return current(context).textPrimary;
}

QColor PColors::textSecondary(const QWidget *context)
{
    return current(context).textSecondary;
}

QColor PColors::positive(const QWidget *context)
{
    return current(context).positive;
}
