#pragma once

#include "app/ui/locale/locale.h"

#include <QString>
#include <QStringView>

#include <optional>

// The CLDR plural rules of the interface's languages: which plural category a number belongs to
// in a locale. A rule is looked up by language and region ("pt_PT" has one of its own), then by
// the language alone.
class PPluralRules
{
public:
    enum class Category { Zero, One, Two, Few, Many, Other };

    // The CLDR operands of a number: n absolute value, i integer digits, v number of visible
    // fraction digits, w the same without trailing zeros, f visible fraction digits, t the same
    // without trailing zeros, e the compact-decimal exponent (0 for plain numbers).
    struct Operands
    {
        double n = 0;
        qint64 i = 0;
        int v = 0;
        int w = 0;
        qint64 f = 0;
        qint64 t = 0;
        int e = 0;

        static Operands fromInteger(qint64 value);
        // A plain decimal written with "." ("1.50", "-3", "0.1"); the visible fraction digits
        // count, so "1.0" and "1" differ. Nothing for anything else.
        static std::optional<Operands> fromDecimalText(QStringView text);
    };

    // Whether a rule exists for the locale (by language and region, or by language).
    static bool hasRule(const PLocale &locale);
    // The category of the number in the locale; Other where no rule exists.
    static Category category(const PLocale &locale, const Operands &operands);
    static Category category(const PLocale &locale, qint64 count);

    // "zero", "one", "two", "few", "many", "other".
    static QString categoryName(Category category);
};
