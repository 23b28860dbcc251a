#pragma once

#include <QString>

#include <optional>

// The number of tables the onboarding creates, as typed into its field.
namespace POnboardingTableCount {

inline constexpr int minimum = 1;
inline constexpr int maximum = 50;
// The most table chips the preview shows.
inline constexpr int maximumPreviewChips = 8;
// What the field holds when the page opens.
inline constexpr int initial = 5;

// The typed text as a whole number (decimal digits [0-9], an optional sign, white space around
// it), or none.
std::optional<qint64> parse(const QString &text);
// The count to create: a whole number from 1 to 50, or none.
std::optional<int> validate(const QString &text);
// The chips the preview shows: none without a whole number, else the number clamped to 1..8.
int previewChips(const QString &text);

} // namespace POnboardingTableCount
