// Checks every string table of the application: each one registers itself with
// PStringTableRegistry, so a new table is checked here without any change to this file.

#include "app/ui/locale/localization.h"
#include "app/ui/locale/string_table_registry.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds keys of the form "pt_BR" in the order that supportedLocales returns.
QStringList localeKeys()
{
    QStringList keys;
    for (const PLocale &locale : PLocalization::supportedLocales())
        keys.append(locale.languageCode() + u'_' + locale.countryCode());
    return keys;
}

QStringList placeholders(const QString &text)
{
    // Captures the name between braces, shortest match first, and never across a line break,
    // U+2028 or U+2029; "{n} of {m}" gives n and m.
    static const QRegularExpression pattern(u"\\{([^\\n\\r\\x{2028}\\x{2029}]*?)\\}"_s);
    QStringList names;
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
        names.append(match.captured(1));
    // Sorting makes the order of placeholders in a translation irrelevant, but a name used twice
    // still counts twice.
    names.sort();
    return names;
}

qsizetype formCount(const QString &text)
{
    // Forms are separated by '|': "a|b" has 2, and text without '|' has 1.
    return text.count(u'|') + 1;
}

// Everything wrong with one table, one line per fault.
QStringList problemsOf(const QString &tableName, const QList<PStringTableRow> &rows, int keyCount)
{
    QStringList problems;
    const QStringList expectedKeys = localeKeys();
    if (keyCount == 0)
        problems.append(tableName + u": no keys"_s);
    if (rows.size() != keyCount)
        problems.append(u"%1: %2 keys but %3 rows; every key needs its row"_s.arg(tableName).arg(keyCount).arg(rows.size()));

    QSet<QString> names;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const PStringTableRow &row = rows.at(i);
        const QString where = tableName + u'.' + row.name;
        // Row i must hold key number i, so a key's number can index the rows directly.
        if (row.index != i)
            problems.append(u"%1: row %2 holds key number %3; rows must follow the key enumeration"_s.arg(where).arg(i).arg(row.index));
        if (row.name.isEmpty())
            problems.append(u"%1: row %2 has no name"_s.arg(tableName).arg(i));
        if (names.contains(row.name))
            problems.append(where + u": name used twice"_s);
        names.insert(row.name);

        // A row's keys may list the same locale twice, so each expected key is counted, not just
        // looked up.
        const QStringList keys = row.texts.localeKeys();
        for (const QString &key : expectedKeys) {
            if (keys.count(key) == 0)
                problems.append(where + u": no text for "_s + key);
            else if (keys.count(key) > 1)
                problems.append(where + u": more than one text for "_s + key);
        }
        for (const QString &key : keys) {
            if (!expectedKeys.contains(key))
                problems.append(where + u": unknown locale key "_s + key);
        }

        // When a row has no en_US text, the placeholder and form comparisons below are skipped for
        // it.
        const std::optional<QString> us = row.texts.value(u"en_US");
        for (const auto &[key, text] : row.texts.entries()) {
            // Whitespace-only text counts as empty; continue skips the remaining checks for that
            // entry.
            if (text.trimmed().isEmpty()) {
                problems.append(where + u": empty text for "_s + key);
                continue;
            }
            if (formCount(text) > 4)
                problems.append(where + u": more than four plural forms for "_s + key);
            // en_US is the reference and is not compared with itself.
            if (!us || key == u"en_US")
                continue;
            if (placeholders(text) != placeholders(*us))
                problems.append(u"%1: placeholders of %2 {%3} differ from en_US {%4}"_s.arg(
                    where, key, placeholders(text).join(u", "_s), placeholders(*us).join(u", "_s)));
            if (formCount(text) != formCount(*us))
                problems.append(u"%1: %2 has %3 plural forms, en_US %4"_s.arg(where, key).arg(formCount(text)).arg(formCount(*us)));
        }
    }
    return problems;
}

// Supplies two key values for the rows built in the fault tests.
enum class SampleKey { first, second };

// A complete row for SampleKey::first: each locale's text is "<key> {n}|<key> {n}s".
PTranslationMap completeTexts()
{
    PTranslationMap texts;
    for (const QString &key : localeKeys())
        texts.insert(key, key + u" {n}|"_s + key + u" {n}s"_s);
    return texts;
}

} // namespace

class TestStringTables : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tablesAreRegistered();
    void everyTableIsComplete_data();
    void everyTableIsComplete();
    void checkFindsFaults_data();
    void checkFindsFaults();
};

void TestStringTables::tablesAreRegistered()
{
    QStringList names;
    for (const PStringTableRegistry::Table &table : PStringTableRegistry::tables())
        names.append(table.name);
    // The failure message lists every registered name, so a missing registration is easy to see.
    QVERIFY2(names.contains(u"PGeneralStrings"_s), qPrintable(names.join(u", "_s)));
    // Equal sizes mean no table name is registered twice.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    for (const QString &name : names)
        QVERIFY2(name.startsWith(u'P') && name.endsWith(u"Strings"_s), qPrintable(name));
}

void TestStringTables::everyTableIsComplete_data()
{
    QTest::addColumn<QString>("table");
    for (const PStringTableRegistry::Table &table : PStringTableRegistry::tables())
        QTest::newRow(qPrintable(table.name)) << table.name;
}

void TestStringTables::everyTableIsComplete()
{
    QFETCH(QString, table);
    // The data row carries only the name, so the table is looked up again; QFAIL runs if it is no
    // longer found.
    for (const PStringTableRegistry::Table &entry : PStringTableRegistry::tables()) {
        if (entry.name != table)
            continue;
        const QStringList problems = problemsOf(entry.name, entry.rows(), entry.keyCount);
        QVERIFY2(problems.isEmpty(), qPrintable(u"\n"_s + problems.join(u'\n')));
        return;
    }
    QFAIL("table vanished from the registry");
}

// The check itself must catch each kind of fault.
void TestStringTables::checkFindsFaults_data()
{
    QTest::addColumn<QList<PStringTableRow>>("rows");
    QTest::addColumn<int>("keyCount");
    QTest::addColumn<QString>("problem");

    const auto withText = [](const QString &localeKey, const QString &text) {
        // Starts from a complete row and replaces one locale's text, so only that fault is
        // reported.
        PTranslationMap texts = completeTexts();
        texts.insert(localeKey, text);
        return QList<PStringTableRow>{{SampleKey::first, u"first"_s, texts}};
    };

    // An empty expected problem means the check must report nothing at all.
    QTest::newRow("complete") << QList<PStringTableRow>{{SampleKey::first, u"first"_s, completeTexts()}} << 1 << "";
    QTest::newRow("no keys") << QList<PStringTableRow>{} << 0 << "no keys";
    QTest::newRow("key without row") << QList<PStringTableRow>{{SampleKey::first, u"first"_s, completeTexts()}} << 2
                                     << "2 keys but 1 rows";
    QTest::newRow("empty text") << withText(u"pl_PL"_s, u""_s) << 1 << "empty text for pl_PL";
    QTest::newRow("blank text") << withText(u"sv_SE"_s, u"  "_s) << 1 << "empty text for sv_SE";
    QTest::newRow("renamed placeholder") << withText(u"de_DE"_s, u"{m} Tag|{m} Tage"_s) << 1 << "placeholders of de_DE";
    QTest::newRow("lost placeholder") << withText(u"fr_FR"_s, u"jour|jours"_s) << 1 << "placeholders of fr_FR";
    QTest::newRow("fewer forms") << withText(u"ru_RU"_s, u"{n} день"_s) << 1 << "ru_RU has 1 plural forms, en_US 2";
    QTest::newRow("more forms") << withText(u"cs_CZ"_s, u"{n}|{n}|{n}"_s) << 1 << "cs_CZ has 3 plural forms, en_US 2";
    QTest::newRow("five forms") << withText(u"el_GR"_s, u"{n}|a|b|c|d"_s) << 1 << "more than four plural forms for el_GR";
    // Keys are case-sensitive, so "pt_br" is not a supported key.
    QTest::newRow("unknown locale key") << withText(u"pt_br"_s, u"{n}|{n}"_s) << 1 << "unknown locale key pt_br";

    PTranslationMap missing;
    for (const QString &key : localeKeys()) {
        if (key != u"da_DK")
            missing.insert(key, u"{n}|{n}"_s);
    }
    QTest::newRow("missing locale") << QList<PStringTableRow>{{SampleKey::first, u"first"_s, missing}} << 1 << "no text for da_DK";

    // The expected message depends on the map keeping both it_IT entries; the row's other locales
    // are missing too, and those reports are tolerated.
    QTest::newRow("locale key twice")
        << QList<PStringTableRow>{{SampleKey::first, u"first"_s,
                                   PTranslationMap{{u"it_IT"_s, u"x"_s}, {u"it_IT"_s, u"y"_s}}}}
        << 1 << "more than one text for it_IT";
    QTest::newRow("rows out of order")
        << QList<PStringTableRow>{{SampleKey::second, u"second"_s, completeTexts()}, {SampleKey::first, u"first"_s, completeTexts()}}
        << 2 << "rows must follow the key enumeration";
    QTest::newRow("name twice")
        << QList<PStringTableRow>{{SampleKey::first, u"first"_s, completeTexts()}, {SampleKey::second, u"first"_s, completeTexts()}}
        << 2 << "name used twice";
}

void TestStringTables::checkFindsFaults()
{
    QFETCH(QList<PStringTableRow>, rows);
    QFETCH(int, keyCount);
    QFETCH(QString, problem);

    const QStringList problems = problemsOf(u"PSampleStrings"_s, rows, keyCount);
    if (problem.isEmpty()) {
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        return;
    }
    // Other problems may be reported as well; one that contains the expected text is enough.
    const bool found = std::any_of(problems.begin(), problems.end(), [&problem](const QString &p) { return p.contains(problem); });
    QVERIFY2(found, qPrintable(u"expected \""_s + problem + u"\" among:\n"_s + problems.join(u'\n')));
}

P_TEST_GUILESS_MAIN(TestStringTables)
#include "test_string_tables.moc"
