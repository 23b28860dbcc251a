/*
 * Checks that weekdayLabel turns a weekday key into its display name in the active locale. It also
 * checks that the key is trimmed and its case ignored, and that anything not a full day name falls
 * back to Monday. Each data row sets the locale through PLocalizationScope and passes a throwaway
 * widget as context. cleanup resets the scope after every row.
 */
#include "app/features/settings/ui/sections/weekday_label.h"
#include "app/ui/locale/localization_scope.h"
#include "support/test_main.h"

#include <QTest>
#include <QWidget>

class TestWeekdayLabel : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row, so a de-DE row cannot leave German active for the rows or tests
    // after it.
    void cleanup() { PLocalizationScope::clear(); }

    void namesTheDay_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<QString>("label");
        QTest::newRow("monday") << "en-US" << "monday" << "Monday";
        QTest::newRow("tuesday") << "en-US" << "tuesday" << "Tuesday";
        QTest::newRow("wednesday") << "en-US" << "wednesday" << "Wednesday";
        QTest::newRow("thursday") << "en-US" << "thursday" << "Thursday";
        QTest::newRow("friday") << "en-US" << "friday" << "Friday";
        QTest::newRow("saturday") << "en-US" << "saturday" << "Saturday";
        QTest::newRow("sunday") << "en-US" << "sunday" << "Sunday";
        // Surrounding blanks and capitals are expected to be dropped before lookup, so "  Friday "
        // matches the key friday.
        QTest::newRow("blanks and capitals are normalised") << "en-US" << "  Friday " << "Friday";
        QTest::newRow("upper case") << "en-US" << "SUNDAY" << "Sunday";
        // Only full day names match, so the short form "fri" falls back to Monday in the same way
        // as an empty or unknown name.
        QTest::newRow("abbreviation gives monday") << "en-US" << "fri" << "Monday";
        QTest::newRow("empty gives monday") << "en-US" << "" << "Monday";
        QTest::newRow("german") << "de-DE" << "friday" << "Freitag";
        // The fallback is localised too: an unknown day under de-DE gives Montag, not Monday.
        QTest::newRow("german, unknown day") << "de-DE" << "someday" << "Montag";
    }

    void namesTheDay()
    {
        QFETCH(QString, locale);
        QFETCH(QString, weekday);
        QFETCH(QString, label);
        PLocalizationScope::setLocale(PLocale::fromTag(locale));
        QWidget context;
        QCOMPARE(weekdayLabel(&context, weekday), label);
    }
};

P_TEST_MAIN(TestWeekdayLabel)
#include "test_weekday_label.moc"
