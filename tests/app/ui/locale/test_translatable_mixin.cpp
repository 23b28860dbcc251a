/*
 * Tests the PTranslatableMixin lookups through a sample table that has the gaps real tables must
 * not have. tr picks a text for a widget, which follows the scope, or for an explicit
 * localization. The fallback goes from the locale's own non-empty text to a non-empty en_US, then
 * "en", then the first entry. trArgs fills named placeholders, and tpArgs also picks the plural
 * form for a count. en reads English texts without regard to the scope. cleanup clears the scope
 * after every test, so a locale set in one test does not carry over.
 */
#include "app/ui/locale/localization_scope.h"
#include "app/ui/locale/translatable_mixin.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// A small table of this test's own, with the gaps that real tables must not have.
class PSampleStrings : public PTranslatableMixin<PSampleStrings>
{
public:
    // unlisted has no row, to check how lookups treat such a key; the row for new_ is named "new".
    enum class Key { greeting, daysLeft, onlyEn, emptyUs, nothingEnglish, new_, unlisted };
    using enum Key;

    // Used as the prefix in toString's "table.key" text.
    static constexpr QStringView tableName = u"PSampleStrings";
    static const QList<PStringTableRow> &rows()
    {
        // Rows follow the enumeration order; greeting has an empty fr_FR text, and daysLeft has
        // five Polish forms against two English ones.
        static const QList<PStringTableRow> table = {
            {greeting, u"greeting"_s, {{u"en_US"_s, u"Hello {name}"_s}, {u"de_DE"_s, u"Hallo {name}"_s}, {u"fr_FR"_s, u""_s}}},
            {daysLeft, u"daysLeft"_s, {{u"en_US"_s, u"{n} day left|{n} days left"_s},
                                       {u"ru_RU"_s, u"остался {n} день|осталось {n} дня|осталось {n} дней"_s},
                                       {u"pl_PL"_s, u"a|b|c|d|e"_s}}},
            {onlyEn, u"onlyEn"_s, {{u"de_DE"_s, u"Deutsch"_s}, {u"en"_s, u"English"_s}}},
            {emptyUs, u"emptyUs"_s, {{u"en_US"_s, u""_s}, {u"en"_s, u"English"_s}, {u"it_IT"_s, u"Italiano"_s}}},
            {nothingEnglish, u"nothingEnglish"_s, {{u"sv_SE"_s, u"Svenska"_s}}},
            {new_, u"new"_s, {{u"en_US"_s, u"New"_s}}},
            // no row for `unlisted`
        };
        return table;
    }
};

// Three enumerators, for the declared-count check.
enum class Steps { step1, step2, step10 };
// An enumeration with no enumerators counts as zero.
enum class NoKeys {};

} // namespace

class TestTranslatableMixin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void trFollowsScope();
    void trWithLocalization_data();
    void trWithLocalization();
    void trArgs();
    void tpArgs();
    void en();
    void textForm();
    void keysInTableOrder();
    void keyCount();
    void keyWithoutRowIsEmpty();
};

void TestTranslatableMixin::cleanup()
{
    // Each test leaves no scope behind for the next one.
    PLocalizationScope::clear();
}

void TestTranslatableMixin::trFollowsScope()
{
    QWidget screen;
    // With no scope, onlyEn has no en_US text, so the "en" entry is used.
    QCOMPARE(PSampleStrings::tr(PSampleStrings::onlyEn, &screen), u"English"_s);
    PLocalizationScope::setLocale(PLocale(u"de", u"AT"));
    QCOMPARE(PSampleStrings::tr(PSampleStrings::onlyEn, &screen), u"Deutsch"_s);
    QCOMPARE(PSampleStrings::trArgs(PSampleStrings::greeting, &screen, {{u"name"_s, u"Ada"_s}}), u"Hallo Ada"_s);
    // There is no de_DE text, so the English text is used, and 4 picks its second form.
    QCOMPARE(PSampleStrings::tpArgs(PSampleStrings::daysLeft, &screen, {{u"n"_s, 4}}, 4), u"4 days left"_s);
}

void TestTranslatableMixin::trWithLocalization_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("own text") << "de-DE" << int(PSampleStrings::greeting) << "Hallo {name}";
    QTest::newRow("empty own text") << "fr-FR" << int(PSampleStrings::greeting) << "Hello {name}";
    QTest::newRow("missing own text") << "es-ES" << int(PSampleStrings::greeting) << "Hello {name}";
    QTest::newRow("en entry") << "it-IT" << int(PSampleStrings::onlyEn) << "English";
    QTest::newRow("first text") << "it-IT" << int(PSampleStrings::nothingEnglish) << "Svenska";
    QTest::newRow("empty en_US skipped") << "cs-CZ" << int(PSampleStrings::emptyUs) << "English";
}

void TestTranslatableMixin::trWithLocalization()
{
    QFETCH(QString, tag);
    QFETCH(int, key);
    QFETCH(QString, expected);
    const PLocalization localization(PLocale::fromTag(tag));
    // The data column stores the key as an int, and it is cast back here.
    QCOMPARE(PSampleStrings::tr(static_cast<PSampleStrings::Key>(key), localization), expected);
}

void TestTranslatableMixin::trArgs()
{
    const PLocalization german(PLocale(u"de", u"DE"));
    QCOMPARE(PSampleStrings::trArgs(PSampleStrings::greeting, german, {{u"name"_s, u"Ada"_s}}), u"Hallo Ada"_s);
    // With no value given for the placeholder, the test expects the text "null" in its place.
    QCOMPARE(PSampleStrings::trArgs(PSampleStrings::greeting, german, {}), u"Hallo null"_s);
    // A null widget resolves to US English, and the integer argument is formatted as text.
    QCOMPARE(PSampleStrings::trArgs(PSampleStrings::greeting, nullptr, {{u"name"_s, 7}}), u"Hello 7"_s);
}

void TestTranslatableMixin::tpArgs()
{
    const PLocalization russian(PLocale(u"ru", u"RU"));
    // Russian forms follow the plural categories: 21 is one and takes the first form, 3 is few and
    // takes the second, 11 is many and takes the third.
    QCOMPARE(PSampleStrings::tpArgs(PSampleStrings::daysLeft, russian, {{u"n"_s, 21}}, 21), u"остался 21 день"_s);
    QCOMPARE(PSampleStrings::tpArgs(PSampleStrings::daysLeft, russian, {{u"n"_s, 3}}, 3), u"осталось 3 дня"_s);
    QCOMPARE(PSampleStrings::tpArgs(PSampleStrings::daysLeft, russian, {{u"n"_s, 11}}, 11), u"осталось 11 дней"_s);
    const PLocalization polish(PLocale(u"pl", u"PL"));
    // The Polish text has five forms, and asking it for a count throws PFormatException.
    QVERIFY_THROWS_EXCEPTION(PFormatException, PSampleStrings::tpArgs(PSampleStrings::daysLeft, polish, {}, 2));
}

void TestTranslatableMixin::en()
{
    QCOMPARE(PSampleStrings::en(PSampleStrings::greeting), u"Hello {name}"_s);
    // With no en_US entry, en reads the "en" text.
    QCOMPARE(PSampleStrings::en(PSampleStrings::onlyEn), u"English"_s);
    QCOMPARE(PSampleStrings::en(PSampleStrings::emptyUs), u""_s); // an empty en_US text is returned as it is
    // With no English entry at all, en returns an empty string instead of falling back to another
    // language.
    QCOMPARE(PSampleStrings::en(PSampleStrings::nothingEnglish), u""_s);
    // en does not follow the scope
    PLocalizationScope::setLocale(PLocale(u"de", u"DE"));
    QCOMPARE(PSampleStrings::en(PSampleStrings::greeting), u"Hello {name}"_s);
}

void TestTranslatableMixin::textForm()
{
    QCOMPARE(PSampleStrings::toString(PSampleStrings::greeting), u"PSampleStrings.greeting"_s);
    // Both forms use the row name, "new", not the enumerator spelling.
    QCOMPARE(PSampleStrings::toString(PSampleStrings::new_), u"PSampleStrings.new"_s);
    QCOMPARE(PSampleStrings::keyName(PSampleStrings::new_), u"new"_s);
}

void TestTranslatableMixin::keysInTableOrder()
{
    const QList<PSampleStrings::Key> expected{PSampleStrings::greeting, PSampleStrings::daysLeft, PSampleStrings::onlyEn,
                                              PSampleStrings::emptyUs, PSampleStrings::nothingEnglish, PSampleStrings::new_};
    // Only keys that have rows are listed, in row order, so unlisted is left out.
    QCOMPARE(PSampleStrings::keys(), expected);
}

void TestTranslatableMixin::keyCount()
{
    // Counts every declared enumerator, unlisted included, and is checked at compile time as well
    // as at run time.
    static_assert(PSampleStrings::keyCount() == 7);
    static_assert(PStringTableDetail::declaredEnumeratorCount<Steps>() == 3);
    static_assert(PStringTableDetail::declaredEnumeratorCount<NoKeys>() == 0);
    QCOMPARE(PSampleStrings::keyCount(), 7);
}

void TestTranslatableMixin::keyWithoutRowIsEmpty()
{
    // A key without a row yields empty texts, and every lookup returns an empty string, tpArgs
    // included.
    QVERIFY(PSampleStrings::texts(PSampleStrings::unlisted).isEmpty());
    QCOMPARE(PSampleStrings::tr(PSampleStrings::unlisted, nullptr), u""_s);
    QCOMPARE(PSampleStrings::trArgs(PSampleStrings::unlisted, nullptr, {}), u""_s);
    QCOMPARE(PSampleStrings::tpArgs(PSampleStrings::unlisted, nullptr, {}, 2), u""_s);
    QCOMPARE(PSampleStrings::en(PSampleStrings::unlisted), u""_s);
}

P_TEST_MAIN(TestTranslatableMixin)
#include "test_translatable_mixin.moc"
