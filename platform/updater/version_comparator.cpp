/*
 * Parses each version text into views of its digit runs and pre-release parts, then orders two
 * versions number by number and consults the pre-release parts only when every number ties. The
 * parsed views point into the caller's text, so they last only for the call; isNewer and isVersion
 * both reuse this parsing.
 */
#include "platform/updater/version_comparator.h"

#include <QList>

namespace {

// Only ASCII '0' to '9', so every run compareNumbers sees is a plain decimal one.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

struct ParsedVersion
{
    QList<QStringView> numbers;   // decimal digit runs, leading zeros still in place
    QList<QStringView> preRelease; // empty for a release
};

// Splits a pre-release suffix into its parts: runs of digits and runs of letters; everything else
// separates ("beta.2" and "beta2" both give "beta", "2").
QList<QStringView> preReleaseParts(QStringView suffix)
{
    QList<QStringView> parts;
    qsizetype i = 0;
    while (i < suffix.size()) {
        const QChar c = suffix.at(i);
        if (!isDigit(c) && !isAsciiLetter(c)) {
            ++i;
            continue;
        }
        const bool digits = isDigit(c);
        qsizetype end = i + 1;
        // A run keeps to one kind: "rc10a" gives "rc", "10", "a".
        while (end < suffix.size() && (digits ? isDigit(suffix.at(end)) : isAsciiLetter(suffix.at(end))))
            ++end;
        parts.append(suffix.mid(i, end - i));
        i = end;
    }
    return parts;
}

std::optional<ParsedVersion> parse(QStringView text)
{
    text = text.trimmed();
    ParsedVersion version;
    qsizetype i = 0;
    // Each pass reads one digit run; a dot continues only when a digit follows it, so in "1.2."
    // the trailing dot falls to the suffix, where it yields no part.
    for (;;) {
        const qsizetype start = i;
        while (i < text.size() && isDigit(text.at(i)))
            ++i;
        // An empty or all-space text fails here too, as no digit is read.
        if (i == start)
            return std::nullopt; // does not start with a number
        version.numbers.append(text.mid(start, i - start));
        if (i + 1 < text.size() && text.at(i) == QLatin1Char('.') && isDigit(text.at(i + 1))) {
            ++i;
            continue;
        }
        break;
    }
    // Whatever follows the numbers is the suffix, with or without a separator: "2.0rc1" leaves
    // "rc1", "1.4.0-beta2" leaves "-beta2".
    QStringView rest = text.mid(i);
    const qsizetype plus = rest.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        rest = rest.left(plus); // build metadata does not take part in the order
    version.preRelease = preReleaseParts(rest);
    return version;
}

int comparePreRelease(const QList<QStringView> &a, const QList<QStringView> &b)
{
    if (a.isEmpty() || b.isEmpty()) {
        if (a.isEmpty() && b.isEmpty())
            return 0;
        return a.isEmpty() ? 1 : -1; // the release is newer than any of its pre-releases
    }
    const qsizetype common = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const bool aNumber = isDigit(a.at(i).front());
        const bool bNumber = isDigit(b.at(i).front());
        int order = 0;
        if (aNumber && bNumber)
            order = PVersionComparator::compareNumbers(a.at(i), b.at(i));
        else if (aNumber != bNumber)
            order = aNumber ? -1 : 1;
        else
            order = a.at(i).compare(b.at(i), Qt::CaseInsensitive);
        // QStringView::compare may return any negative or positive value, hence the clamp to -1 or
        // 1.
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    // Every shared part ties: "beta" against "beta.1" gives -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

std::optional<int> PVersionComparator::compare(QStringView a, QStringView b)
{
    const auto left = parse(a);
    const auto right = parse(b);
    if (!left || !right)
        return std::nullopt;
    // The shorter list is padded with "0": "1.0" against "1.0.0" compares "0" with "0" in third
    // place and ties.
    const qsizetype length = qMax(left->numbers.size(), right->numbers.size());
    static const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < length; ++i) {
        const QStringView x = i < left->numbers.size() ? left->numbers.at(i) : QStringView(zero);
        const QStringView y = i < right->numbers.size() ? right->numbers.at(i) : QStringView(zero);
        const int order = compareNumbers(x, y);
        if (order != 0)
            return order;
    }
    // Reached only when every number ties, so "1.1-beta" is newer than "1.0" whatever its suffix.
    return comparePreRelease(left->preRelease, right->preRelease);
}

bool PVersionComparator::isNewer(QStringView candidate, QStringView current)
{
    const auto order = compare(candidate, current);
    return order && *order > 0;
}

bool PVersionComparator::isVersion(QStringView text)
{
    return parse(text).has_value();
}

int PVersionComparator::compareNumbers(QStringView a, QStringView b)
{
    // Leading zeros go but one digit stays, so "000" becomes "0".
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    // Without leading zeros the longer run is the larger number, so "10" beats "9" with no
    // conversion and no integer width limit.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // At equal length, digit-by-digit code point order matches numeric order: "19" < "21".
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
