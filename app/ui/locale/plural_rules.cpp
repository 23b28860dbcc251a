/*
 * Chooses a plural category for a number in one of the supported languages, following CLDR's
 * plural rules. A count or a decimal text is first reduced to CLDR operands (i, v, w, f, t and n),
 * and a rule looked up first by "language_REGION", then by language alone, maps them to a
 * category. A locale with no rule gets Other.
 */
#include "app/ui/locale/plural_rules.h"

#include <cstdlib>
#include <limits>

namespace {

using Category = PPluralRules::Category;
using Operands = PPluralRules::Operands;
using Rule = Category (*)(const Operands &);

// Both bounds inclusive.
bool inRange(qint64 value, qint64 low, qint64 high)
{
    return value >= low && value <= high;
}

// "e = 0 and i != 0 and i % 1000000 = 0 and v = 0 or e != 0..5": the millions of the Romance
// languages.
bool isMillionsMany(const Operands &o)
{
    // With e = 0: 1000000 and 2000000 are Many, 1500000 and 1000000.5 are not.
    return (o.e == 0 && o.i != 0 && o.i % 1000000 == 0 && o.v == 0) || o.e < 0 || o.e > 5;
}

// en, de, nl, sv
Category oneForIntegerOne(const Operands &o)
{
    // "1.0" has v = 1, so it is Other, not One.
    return o.i == 1 && o.v == 0 ? Category::One : Category::Other;
}

Category danish(const Operands &o)
{
    // "0.5" has t = 5 and i = 0, so it is One; "1.0" is One through n; "2.5" is Other.
    return o.n == 1 || (o.t != 0 && inRange(o.i, 0, 1)) ? Category::One : Category::Other;
}

Category greek(const Operands &o)
{
    // Tests n, so "1.0" is One too.
    return o.n == 1 ? Category::One : Category::Other;
}

Category czech(const Operands &o)
{
    // Any decimal ("1.5") is Many; whole numbers from 5 up are Other.
    if (o.i == 1 && o.v == 0)
        return Category::One;
    if (inRange(o.i, 2, 4) && o.v == 0)
        return Category::Few;
    if (o.v != 0)
        return Category::Many;
    return Category::Other;
}

Category french(const Operands &o)
{
    // Tests i, so 0, 1 and 1.5 are all One.
    if (inRange(o.i, 0, 1))
        return Category::One;
    if (isMillionsMany(o))
        return Category::Many;
    return Category::Other;
}

// pt (and so pt-BR)
Category portuguese(const Operands &o)
{
    if (inRange(o.i, 0, 1))
        return Category::One;
    if (isMillionsMany(o))
        return Category::Many;
    return Category::Other;
}

// pt-PT, it
Category oneForIntegerOneWithMillions(const Operands &o)
{
    // Here 0 is Other and 1000000 is Many.
    if (o.i == 1 && o.v == 0)
        return Category::One;
    if (isMillionsMany(o))
        return Category::Many;
    return Category::Other;
}

Category spanish(const Operands &o)
{
    // Tests n, so "1.0" is One here, unlike with the integer-one rules.
    if (o.n == 1)
        return Category::One;
    if (isMillionsMany(o))
        return Category::Many;
    return Category::Other;
}

Category polish(const Operands &o)
{
    // Traces: 22 (mod10 2, mod100 22) is Few; 12 is Many; 21 (mod10 1, i not 1) is Many; any
    // decimal is Other.
    if (o.i == 1 && o.v == 0)
        return Category::One;
    if (o.v != 0)
        return Category::Other;
    const qint64 mod10 = o.i % 10;
    const qint64 mod100 = o.i % 100;
    if (inRange(mod10, 2, 4) && !inRange(mod100, 12, 14))
        return Category::Few;
    if ((o.i != 1 && inRange(mod10, 0, 1)) || inRange(mod10, 5, 9) || inRange(mod100, 12, 14))
        return Category::Many;
    return Category::Other;
}

Category russian(const Operands &o)
{
    // Traces: 21 is One, 11 and 13 are Many, 3 is Few; a non-negative whole number always lands on
    // One, Few or Many, and Other is left for decimals.
    if (o.v != 0)
        return Category::Other;
    const qint64 mod10 = o.i % 10;
    const qint64 mod100 = o.i % 100;
    if (mod10 == 1 && mod100 != 11)
        return Category::One;
    if (inRange(mod10, 2, 4) && !inRange(mod100, 12, 14))
        return Category::Few;
    if (mod10 == 0 || inRange(mod10, 5, 9) || inRange(mod100, 11, 14))
        return Category::Many;
    return Category::Other;
}

struct RuleEntry
{
    QStringView key; // a language, or language_REGION
    Rule rule;
};

// Searched linearly, so order does not matter; a language missing here gets Other.
constexpr RuleEntry rules[] = {
    {u"cs", czech},
    {u"da", danish},
    {u"de", oneForIntegerOne},
    {u"el", greek},
    {u"en", oneForIntegerOne},
    {u"es", spanish},
    {u"fr", french},
    {u"it", oneForIntegerOneWithMillions},
    {u"nl", oneForIntegerOne},
    {u"pl", polish},
    {u"pt", portuguese},
    {u"pt_PT", oneForIntegerOneWithMillions},
    {u"ru", russian},
    {u"sv", oneForIntegerOne},
};

Rule findRule(QStringView key)
{
    for (const RuleEntry &entry : rules) {
        if (entry.key == key)
            return entry.rule;
    }
    return nullptr;
}

Rule ruleFor(const PLocale &locale)
{
    if (locale.hasCountry()) {
        // pt-PT finds "pt_PT"; pt-BR finds no "pt_BR" and falls back to "pt". The key is built
        // from the codes as PLocale returns them, so it must match the table's case.
        if (Rule rule = findRule(QString(locale.languageCode() + QLatin1Char('_') + locale.countryCode())))
            return rule;
    }
    return findRule(locale.languageCode());
}

qint64 absolute(qint64 value)
{
    // |min| does not fit; the rules only look at the last digits and the millions, which the
    // largest value shares.
    return value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : std::llabs(value);
}

} // namespace

PPluralRules::Operands PPluralRules::Operands::fromInteger(qint64 value)
{
    Operands o;
    // Negative counts use their magnitude: -1 gives i = 1 and so One in English.
    o.i = absolute(value);
    o.n = double(o.i);
    return o;
}

std::optional<PPluralRules::Operands> PPluralRules::Operands::fromDecimalText(QStringView text)
{
    // Signs are dropped. "1.50" gives i = 1, v = 2, f = 50, w = 1, t = 5, n = 1.5. It rejects "",
    // ".5", "5.", "1e3" and "1,5".
    text = text.trimmed();
    if (text.startsWith(u'-') || text.startsWith(u'+'))
        text = text.mid(1);
    const qsizetype point = text.indexOf(u'.');
    const QStringView integerPart = point < 0 ? text : text.left(point);
    const QStringView fractionPart = point < 0 ? QStringView() : text.mid(point + 1);
    const auto allDigits = [](QStringView part) {
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        return true;
    };
    if (integerPart.isEmpty() || !allDigits(integerPart) || !allDigits(fractionPart))
        return std::nullopt;
    if (point >= 0 && fractionPart.isEmpty())
        return std::nullopt;
    // Eighteen digits keep f within qint64.
    if (fractionPart.size() > 18)
        return std::nullopt;

    bool ok = false;
    Operands o;
    o.i = integerPart.toLongLong(&ok);
    // An integer part too large for qint64 fails here.
    if (!ok)
        return std::nullopt;
    o.v = int(fractionPart.size());
    o.f = fractionPart.isEmpty() ? 0 : fractionPart.toLongLong();
    QStringView trimmedFraction = fractionPart;
    while (trimmedFraction.endsWith(u'0'))
        trimmedFraction.chop(1);
    o.w = int(trimmedFraction.size());
    o.t = trimmedFraction.isEmpty() ? 0 : trimmedFraction.toLongLong();
    o.n = text.toDouble();
    return o;
}

bool PPluralRules::hasRule(const PLocale &locale)
{
    return ruleFor(locale) != nullptr;
}

PPluralRules::Category PPluralRules::category(const PLocale &locale, const Operands &operands)
{
    const Rule rule = ruleFor(locale);
    // A locale with no rule falls back to Other.
    return rule ? rule(operands) : Category::Other;
}

PPluralRules::Category PPluralRules::category(const PLocale &locale, qint64 count)
{
    return category(locale, Operands::fromInteger(count));
}

QString PPluralRules::categoryName(Category category)
{
    switch (category) {
    case Category::Zero:
        return QStringLiteral("zero");
    case Category::One:
        return QStringLiteral("one");
    case Category::Two:
        return QStringLiteral("two");
    case Category::Few:
        return QStringLiteral("few");
    case Category::Many:
        return QStringLiteral("many");
    case Category::Other:
        return QStringLiteral("other");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("other");
}
