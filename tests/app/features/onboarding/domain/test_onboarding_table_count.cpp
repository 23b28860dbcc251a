/*
 * Table-driven check of the typed table count: validate accepts only an optionally signed ASCII
 * decimal integer from 1 to 50, blanks around it allowed. previewChips gives how many chips to
 * draw: any parsed number clamped to 1 through 8, even when validate refuses it, and 0 for text
 * that is no number.
 */
#include "app/features/onboarding/domain/onboarding_table_count.h"
#include "support/test_main.h"

#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// The table count of the onboarding as typed: what is created and how many chips the preview shows.
class TestOnboardingTableCount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countAndChips_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count"); // 0: refused
        QTest::addColumn<int>("chips");
        QTest::newRow("default") << u"5"_s << 5 << 5;
        QTest::newRow("one") << u"1"_s << 1 << 1;
        QTest::newRow("fifty") << u"50"_s << 50 << 8;
        // One over the limit: refused, yet the preview still draws eight chips.
        QTest::newRow("fifty-one") << u"51"_s << 0 << 8;
        QTest::newRow("zero") << u"0"_s << 0 << 1;
        QTest::newRow("negative") << u"-3"_s << 0 << 1;
        QTest::newRow("eight") << u"8"_s << 8 << 8;
        QTest::newRow("twelve") << u"12"_s << 12 << 8;
        QTest::newRow("spaces around") << u"  7 \t"_s << 7 << 7;
        QTest::newRow("plus sign") << u"+4"_s << 4 << 4;
        QTest::newRow("empty") << u""_s << 0 << 0;
        QTest::newRow("blank") << u"   "_s << 0 << 0;
        QTest::newRow("letters") << u"ten"_s << 0 << 0;
        QTest::newRow("digits and letters") << u"5a"_s << 0 << 0;
        QTest::newRow("decimal") << u"5.0"_s << 0 << 0;
        QTest::newRow("inner space") << u"1 0"_s << 0 << 0;
        QTest::newRow("arabic-indic digits") << u"\u0665"_s << 0 << 0;
        // Too large for 64 bits still reads as a huge number for the chips, so eight of them.
        QTest::newRow("beyond 64 bits") << u"99999999999999999999999"_s << 0 << 8;
        QTest::newRow("below 64 bits") << u"-99999999999999999999999"_s << 0 << 1;
    }

    void countAndChips()
    {
        QFETCH(QString, typed);
        QFETCH(int, count);
        QFETCH(int, chips);
        // A count of 0 in a row stands for nullopt.
        QCOMPARE(POnboardingTableCount::validate(typed), count ? std::optional<int>(count) : std::nullopt);
        QCOMPARE(POnboardingTableCount::previewChips(typed), chips);
    }
};

P_TEST_GUILESS_MAIN(TestOnboardingTableCount)
#include "test_onboarding_table_count.moc"
