/*
 * Turns the table count field's text into numbers. parse accepts only a signed decimal whole
 * number. validate and previewChips build on parse: validate keeps values from minimum to maximum,
 * and previewChips clamps any whole number into the chip range.
 */
#include "app/features/onboarding/domain/onboarding_table_count.h"

#include <QRegularExpression>

#include <limits>

#include <algorithm>

namespace POnboardingTableCount {

std::optional<qint64> parse(const QString &text)
{
    // Anchored at both ends, so "12abc", "1.5", "1e3" and "" give none; the text is trimmed before
    // matching, so " 7 " still matches.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // Past the pattern, toLongLong can fail only on overflow, e.g. "99999999999999999999" becomes
    // max (validate rejects it, previewChips shows 8).
    if (!ok) {
        // More digits than 64 bits hold: still a whole number, far outside every range here.
        return trimmed.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
    return value;
}

std::optional<int> validate(const QString &text)
{
    const std::optional<qint64> value = parse(text);
    // "0" and "51" parse but fall outside 1..50, so both give none.
    if (!value || *value < minimum || *value > maximum)
        return std::nullopt;
    return static_cast<int>(*value);
}

int previewChips(const QString &text)
{
    const std::optional<qint64> value = parse(text);
    if (!value)
        return 0;
    // The lower bound is 1, not 0, so "0" or "-3" still shows one chip, while "20" shows 8.
    return static_cast<int>(std::clamp<qint64>(*value, 1, maximumPreviewChips));
}

} // namespace POnboardingTableCount
