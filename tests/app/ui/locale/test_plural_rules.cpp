/*
 * Tests plural category selection. Each categories row is checked through operands parsed from
 * decimal text, and again through the integer overload when the text is a whole number; the two
 * paths must agree. Operands::fromDecimalText splits a number into the Unicode CLDR plural
 * operands (n, i, v, w, f, t) and must reject malformed text. ruleLookup checks how a locale falls
 * back to its language's rule, or to "other" when no rule exists.
 */
#include "app/ui/locale/plural_rules.h"
#include "support/test_main.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The expected category names, compared with what categoryName returns.
const QString one = QStringLiteral("one");
const QString few = QStringLiteral("few");
const QString many = QStringLiteral("many");
const QString other = QStringLiteral("other");

} // namespace

class TestPluralRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void categories_data();
    void categories();
    void operandsFromDecimalText_data();
    void operandsFromDecimalText();
    void rejectsMalformedDecimalText_data();
    void rejectsMalformedDecimalText();
    void ruleLookup();
};

// Each row: locale tag, number (an integer or a decimal written with "."), category.
void TestPluralRules::categories_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("category");

    // Adds one data row per number, named "tag number", so a failure names both the locale and the
    // input.
    const auto rows = [](const QString &tag, const QList<std::pair<QString, QString>> &cases) {
        for (const auto &[number, category] : cases)
            QTest::addRow("%s %s", qPrintable(tag), qPrintable(number)) << tag << number << category;
    };

    // one for 1 only; decimals are other, "1.0" too (it has a visible fraction digit)
    for (const QString &tag : {u"en-US"_s, u"en-GB"_s, u"de-DE"_s, u"nl-NL"_s, u"sv-SE"_s}) {
        // For these languages, "1.0" and "-1" show that the rule counts visible fraction digits
        // and ignores the sign.
        rows(tag, {{"0", other}, {"1", one}, {"2", other}, {"3", other}, {"5", other}, {"11", other}, {"21", other},
                   {"101", other}, {"1000000", other}, {"1.5", other}, {"1.0", other}, {"-1", one}});
    }
    // da: n = 1 or t != 0 and i = 0,1
    rows(u"da-DK"_s, {{"0", other}, {"1", one}, {"2", other}, {"21", other}, {"0.5", one}, {"1.5", one}, {"1.0", one},
                    {"2.5", other}});
    // el: n = 1
    rows(u"el-GR"_s, {{"0", other}, {"1", one}, {"2", other}, {"21", other}, {"1.0", one}, {"1.5", other}});
    // cs: one 1, few 2..4, many for decimals
    rows(u"cs-CZ"_s, {{"0", other}, {"1", one}, {"2", few}, {"3", few}, {"4", few}, {"5", other}, {"11", other},
                    {"21", other}, {"22", other}, {"101", other}, {"1.5", many}, {"0.0", many}});
    // fr and pt (so pt-BR): one for i = 0,1; many for multiples of a million
    for (const QString &tag : {u"fr-FR"_s, u"pt-BR"_s}) {
        // "1.5" is one because its integer part is 1; "1000000.0" is other because the million
        // rule needs no visible fraction digits.
        rows(tag, {{"0", one}, {"1", one}, {"2", other}, {"5", other}, {"21", other}, {"1.5", one}, {"2.5", other},
                   {"1000000", many}, {"2000000", many}, {"1000001", other}, {"1000000.0", other}});
    }
    // it, pt-PT: one for 1; many for multiples of a million
    for (const QString &tag : {u"it-IT"_s, u"pt-PT"_s}) {
        rows(tag, {{"0", other}, {"1", one}, {"2", other}, {"21", other}, {"1.5", other}, {"1.0", other},
                   {"1000000", many}, {"3000000", many}, {"1000001", other}});
    }
    // es: n = 1 (so "1.0" too); many for multiples of a million
    rows(u"es-ES"_s, {{"0", other}, {"1", one}, {"2", other}, {"21", other}, {"1.0", one}, {"1.5", other},
                    {"1000000", many}, {"1000001", other}});
    // pl
    rows(u"pl-PL"_s, {{"0", many}, {"1", one}, {"2", few}, {"3", few}, {"4", few}, {"5", many}, {"11", many},
                    {"12", many}, {"14", many}, {"21", many}, {"22", few}, {"25", many}, {"101", many},
                    {"102", few}, {"112", many}, {"1.5", other}});
    // ru
    rows(u"ru-RU"_s, {{"0", many}, {"1", one}, {"2", few}, {"3", few}, {"5", many}, {"11", many}, {"12", many},
                    {"21", one}, {"22", few}, {"25", many}, {"101", one}, {"111", many}, {"1.5", other}});
}

void TestPluralRules::categories()
{
    QFETCH(QString, tag);
    QFETCH(QString, number);
    QFETCH(QString, category);

    const PLocale locale = PLocale::fromTag(tag);
    const std::optional<PPluralRules::Operands> operands = PPluralRules::Operands::fromDecimalText(number);
    QVERIFY(operands);
    // This checks every row, decimals included, through the parsed operands.
    QCOMPARE(PPluralRules::categoryName(PPluralRules::category(locale, *operands)), category);

    bool integral = false;
    // toLongLong fails on "1.5" or "1.0", so only whole-number rows also take the integer
    // overload.
    const qint64 value = number.toLongLong(&integral);
    if (integral)
        QCOMPARE(PPluralRules::categoryName(PPluralRules::category(locale, value)), category);
}

void TestPluralRules::operandsFromDecimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("n");
    QTest::addColumn<qint64>("i");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("w");
    QTest::addColumn<qint64>("f");
    QTest::addColumn<qint64>("t");

    QTest::newRow("integer") << "25" << 25.0 << qint64(25) << 0 << 0 << qint64(0) << qint64(0);
    QTest::newRow("one decimal") << "1.5" << 1.5 << qint64(1) << 1 << 1 << qint64(5) << qint64(5);
    // Trailing zeros count for v and f but not for w and t: "1.50" gives v 2, f 50, w 1 and t 5.
    QTest::newRow("trailing zero") << "1.50" << 1.5 << qint64(1) << 2 << 1 << qint64(50) << qint64(5);
    QTest::newRow("visible zero") << "1.0" << 1.0 << qint64(1) << 1 << 0 << qint64(0) << qint64(0);
    // Leading zeros in the fraction drop out of f and t: "0.05" gives f 5 and t 5, while v and w
    // stay 2.
    QTest::newRow("leading zeros in fraction") << "0.05" << 0.05 << qint64(0) << 2 << 2 << qint64(5) << qint64(5);
    // n and i hold the absolute value, so "-21" gives 21.
    QTest::newRow("negative") << "-21" << 21.0 << qint64(21) << 0 << 0 << qint64(0) << qint64(0);
    // Spaces around the number are accepted.
    QTest::newRow("blanks") << " 3 " << 3.0 << qint64(3) << 0 << 0 << qint64(0) << qint64(0);
}

void TestPluralRules::operandsFromDecimalText()
{
    QFETCH(QString, text);
    QFETCH(double, n);
    QFETCH(qint64, i);
    QFETCH(int, v);
    QFETCH(int, w);
    QFETCH(qint64, f);
    QFETCH(qint64, t);

    const std::optional<PPluralRules::Operands> operands = PPluralRules::Operands::fromDecimalText(text);
    QVERIFY(operands);
    QCOMPARE(operands->n, n);
    QCOMPARE(operands->i, i);
    QCOMPARE(operands->v, v);
    QCOMPARE(operands->w, w);
    QCOMPARE(operands->f, f);
    QCOMPARE(operands->t, t);
    // The exponent operand is 0 for every accepted text, since exponent notation is rejected.
    QCOMPARE(operands->e, 0);
}

void TestPluralRules::rejectsMalformedDecimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    // Only "." is accepted as the decimal separator.
    QTest::newRow("comma") << "1,5";
    QTest::newRow("no integer digits") << ".5";
    QTest::newRow("no fraction digits") << "5.";
    QTest::newRow("two points") << "1.2.3";
    QTest::newRow("exponent") << "1e6";
}

void TestPluralRules::rejectsMalformedDecimalText()
{
    QFETCH(QString, text);
    QVERIFY(!PPluralRules::Operands::fromDecimalText(text));
}

void TestPluralRules::ruleLookup()
{
    // pt-PT has its own rule, pt-BR and a bare pt use the Portuguese one.
    QCOMPARE(PPluralRules::category(PLocale(u"pt", u"PT"), 0), PPluralRules::Category::Other);
    QCOMPARE(PPluralRules::category(PLocale(u"pt", u"BR"), 0), PPluralRules::Category::One);
    QCOMPARE(PPluralRules::category(PLocale(u"pt"), 0), PPluralRules::Category::One);
    // a region without a rule of its own falls back to the language
    QCOMPARE(PPluralRules::category(PLocale(u"ru", u"UA"), 22), PPluralRules::Category::Few);
    QVERIFY(PPluralRules::hasRule(PLocale(u"en", u"AU")));
    // no rule at all: other
    QVERIFY(!PPluralRules::hasRule(PLocale(u"ja", u"JP")));
    // With no rule, even 1 is other.
    QCOMPARE(PPluralRules::category(PLocale(u"ja", u"JP"), 1), PPluralRules::Category::Other);
    // the smallest integer does not overflow
    QCOMPARE(PPluralRules::category(PLocale(u"ru", u"RU"), std::numeric_limits<qint64>::min()),
             PPluralRules::Category::Many);
}

P_TEST_GUILESS_MAIN(TestPluralRules)
#include "test_plural_rules.moc"
