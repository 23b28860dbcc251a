/*
 * Parses an app_versions row into a version text and a build number, and orders releases by the
 * digit runs of their version texts, then by build number. textForm and integerValue turn JSON
 * values into what the constructor takes. extractVersionParts and compareVersions feed
 * isNewerThan, which leaves the comparison of each pair of digit runs to
 * PVersionComparator::compareNumbers.
 */
#include "app/data/app_version_info.h"

#include "platform/updater/version_comparator.h"

#include <QJsonValue>
#include <QList>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The text form of a row value: texts as they are, integral numbers without a fraction, other
// numbers and booleans as written; "" for null or an absent column.
QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 2^53, where a double holds each integer exactly, print as plain
        // integers; all others use 17 significant digits.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

std::optional<int> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Only a whole number that fits an int counts, so 12.5 and 3e10 give nullopt; their text forms
    // then fail parseDecimal, and both end as build 0.
    if (!std::isfinite(number) || number != std::trunc(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

int parseDecimal(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // A text that is not a decimal int, such as "12a" or "", gives 0.
    return ok ? value : 0;
}

// The maximal runs of decimal digits of a version text, in order ("1.4.0-beta2" gives 1, 4, 0, 2).
// Runs are kept as text so that numbers of any length compare correctly.
QList<QStringView> extractVersionParts(const QString &version)
{
    QList<QStringView> parts;
    qsizetype i = 0;
    while (i < version.size()) {
        // Only ASCII digits start a run; dots, letters and everything else only separate runs.
        if (version.at(i) < QLatin1Char('0') || version.at(i) > QLatin1Char('9')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < version.size() && version.at(end) >= QLatin1Char('0') && version.at(end) <= QLatin1Char('9'))
            ++end;
        parts.append(QStringView(version).mid(i, end - i));
        i = end;
    }
    return parts;
}

int compareVersions(const QString &a, const QString &b)
{
    const QList<QStringView> left = extractVersionParts(a);
    const QList<QStringView> right = extractVersionParts(b);
    static const QString zero = QStringLiteral("0");
    // The shorter list is padded with "0", so "1.2" against "1.2.0" compares 0 with 0 at the third
    // place.
    const qsizetype length = qMax(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const QStringView x = i < left.size() ? left.at(i) : QStringView(zero);
        const QStringView y = i < right.size() ? right.at(i) : QStringView(zero);
        // Example: "1.10" against "1.9" compares 1 with 1, then 10 with 9, and the second pair
        // decides.
        const int order = PVersionComparator::compareNumbers(x, y);
        if (order != 0)
            return order;
    }
    return 0;
}

} // namespace

AppVersionInfo::AppVersionInfo(QString version, int buildNumber)
    : m_version(std::move(version))
    , m_buildNumber(buildNumber)
{
}

AppVersionInfo AppVersionInfo::fromJson(const QJsonObject &row)
{
    const QJsonValue build = row.value(QStringLiteral("build_number"));
    const auto integer = integerValue(build);
    // A build number stored as the text "57" is not a double, so it goes through textForm and
    // parseDecimal and still gives 57.
    return AppVersionInfo(textForm(row.value(QStringLiteral("version"))),
                          integer ? *integer : parseDecimal(textForm(build)));
}

bool AppVersionInfo::isNewerThan(int runningBuildNumber, const QString &runningVersion) const
{
    const int order = compareVersions(m_version, runningVersion);
    // Example: latest "2.0" build 12 against running "2.0.0" build 11 has equal versions, so 12 >
    // 11 makes it newer.
    if (order == 0)
        return m_buildNumber > runningBuildNumber;
    return order > 0;
}
