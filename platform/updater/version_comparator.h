#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Orders version texts the way the update check needs them.
//
// A version is a dotted run of decimal numbers ("1.10.2"), optionally followed by a pre-release
// suffix ("1.4.0-beta2", "2.0rc1") or by build metadata after a "+" ("1.4.0+42", ignored).
// Numbers compare numerically, whatever their size or leading zeros ("1.10" > "1.9"); a missing
// number counts as 0 ("1.0" == "1.0.0"). A pre-release sorts before its release ("1.0.0-beta" <
// "1.0.0"); two pre-releases of the same numbers compare by their parts: numbers numerically,
// words alphabetically (case-insensitive), a number before a word, fewer parts first.
// A text that does not start with a number ("", "beta", "v1.2") is no version and compares with nothing.
class PVersionComparator
{
public:
    // Negative, zero or positive as a is older than, equal to or newer than b; nullopt when either
    // text is no version.
    static std::optional<int> compare(QStringView a, QStringView b);
    // Whether candidate is a version strictly newer than current; false when either is no version.
    static bool isNewer(QStringView candidate, QStringView current);
    static bool isVersion(QStringView text);
    // Compares two runs of decimal digits of any length numerically (leading zeros do not count):
    // -1, 0 or 1.
    static int compareNumbers(QStringView a, QStringView b);
};
