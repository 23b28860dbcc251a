/*
 * Checks the feedback screens' text helpers, local date formatting, the paged list model and the
 * card layout against fixed inputs. Helpers in the anonymous namespace build feedback records with
 * chosen guest tags, AI analysis and comment, so each data-driven test varies only the fields it
 * checks. The local-time cases depend on the time zone pinned in initMain before any test runs.
 * The list-model tests wrap the model in QAbstractItemModelTester, which fails the test when the
 * model's signals disagree with its rows.
 */
#include "app/features/feedback/domain/feedback_model.h"
#include "app/features/feedback/ui/feedback_card_layout.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/feedback/ui/feedback_texts.h"
#include "app/ui/local_time_texts.h"
#include "support/test_main.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QWidget>

#include <ctime>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Categories = QList<FeedbackCategory>;

FeedbackAIAnalysis analysisMentioning(const Categories &mentioned, FeedbackPolarity polarity = FeedbackPolarity::positive)
{
    std::map<FeedbackCategory, FeedbackCategoryAnalysis> categories;
    for (const FeedbackCategory category : FeedbackCategoryX::all())
        categories[category] = mentioned.contains(category) ? FeedbackCategoryAnalysis(true, polarity, 0.9, u"said so"_s)
                                                            : FeedbackCategoryAnalysis();
    return FeedbackAIAnalysis(u"summary"_s, categories);
}

// Fixes the restaurant id and the score, so tests name only the id and the fields they vary; the
// default creation instant is in UTC.
FeedbackModel feedback(const QString &id, const Categories &tags = {}, const Categories &negativeTags = {},
                       std::optional<FeedbackAIAnalysis> analysis = std::nullopt,
                       std::optional<QString> comment = std::nullopt, std::optional<QString> tableId = std::nullopt,
                       PUtcTimestamp createdAt = PUtcTimestamp::fromDateTime(QDateTime(QDate(2025, 3, 1), QTime(9, 5), QTimeZone::utc())))
{
    return FeedbackModel(id, u"r-1"_s, std::move(tableId), 4, std::move(comment), std::nullopt, tags, negativeTags,
                         std::move(analysis), createdAt);
}

// Reduces pills to their labels so a whole row of pills compares as one QStringList and a mismatch
// prints readably.
QStringList labels(const QList<PFeedbackTexts::CardPill> &pills)
{
    QStringList out;
    for (const PFeedbackTexts::CardPill &pill : pills)
        out << pill.label;
    return out;
}

} // namespace

// The feedback screens' text rules, the card layout and the list model: what a card shows, how
// old a feedback reads, and how paging reaches the model.
class TestFeedbackTexts : public QObject
{
    Q_OBJECT

public:
    // Local times in this test are those of New York (UTC-5 in winter, UTC-4 in summer).
    static void initMain()
    {
        // tzset makes the C runtime reread TZ, so local-time conversions in every later test use
        // the pinned zone rather than the machine's.
        qputenv("TZ", "America/New_York");
        tzset();
    }

private Q_SLOTS:
    void badgesAndCardPills_data()
    {
        QTest::addColumn<Categories>("tags");
        QTest::addColumn<Categories>("negativeTags");
        QTest::addColumn<Categories>("mentioned");
        QTest::addColumn<QStringList>("pills");
        QTest::addColumn<QList<QRgb>>("colors");
        using C = FeedbackCategory;
        // Service is both a guest tag and a negative tag, and is named twice as negative: a
        // category tagged both ways yields one mixed pill, a duplicate adds nothing, and the AI
        // mention of drinks is dropped because three guest pills already fill the card.
        QTest::newRow("guest tags fill all three, no AI pill")
            << Categories{C::food, C::service} << Categories{C::service, C::value, C::service} << Categories{C::drinks}
            << QStringList{u"+ Food"_s, u"+/- Service"_s, u"- Value"_s} << QList<QRgb>{0xFF22C55E, 0xFFEAB308, 0xFFEF4444};
        // One guest pill leaves two places. AI mentions fill them in category order, not the
        // listed order, so food and drinks come before service and atmosphere. AI pills carry no
        // accent, written as 0 in the colour column.
        QTest::newRow("AI fills the rest in category order")
            << Categories{C::value} << Categories{} << Categories{C::atmosphere, C::service, C::drinks, C::food}
            << QStringList{u"+ Value"_s, u"Food"_s, u"Drinks"_s} << QList<QRgb>{0xFF22C55E, 0, 0};
        QTest::newRow("nothing") << Categories{} << Categories{} << Categories{} << QStringList{} << QList<QRgb>{};
        QTest::newRow("only negative") << Categories{} << Categories{C::food} << Categories{} << QStringList{u"- Food"_s}
                                       << QList<QRgb>{0xFFEF4444};
    }
    void badgesAndCardPills()
    {
        QFETCH(Categories, tags);
        QFETCH(Categories, negativeTags);
        QFETCH(Categories, mentioned);
        QFETCH(QStringList, pills);
        QFETCH(QList<QRgb>, colors);
        QWidget context;
        // An empty mention list means no analysis at all, so the rows without AI also cover
        // feedback that was never analysed.
        const FeedbackModel model = feedback(u"f"_s, tags, negativeTags,
                                             mentioned.isEmpty() ? std::nullopt : std::optional(analysisMentioning(mentioned)));
        const QList<PFeedbackTexts::CardPill> shown = PFeedbackTexts::cardPills(&context, model);
        QCOMPARE(labels(shown), pills);
        // The label comparison above already fixes the count, so indexing colors by the shown
        // pills stays in range; an invalid accent is compared as 0.
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i).accent.isValid() ? shown.at(i).accent.rgba() : QRgb(0), colors.at(i));
    }

    void commentPreview_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("expected");
        // 120 UTF-16 units is the preview limit: a comment of exactly that length comes back
        // unchanged, and one unit more is cut to 120 with "..." appended.
        const QString a120(120, u'a');
        QTest::newRow("exactly 120 stays whole") << a120 << a120;
        QTest::newRow("121 is cut") << a120 + u"b"_s << a120 + u"..."_s;
        // An emoji (two UTF-16 units) across the 120th unit: the cut goes before it.
        const QString emoji = u"\U0001F600"_s;
        QTest::newRow("emoji across the cut") << QString(119, u'a') + emoji + u"zz"_s << QString(119, u'a') + u"..."_s;
        // Here the emoji ends exactly at the 120th unit, so it is kept whole and the cut falls
        // after it.
        QTest::newRow("emoji before the cut") << QString(118, u'a') + emoji + u"zz"_s << QString(118, u'a') + emoji + u"..."_s;
    }
    void commentPreview()
    {
        QFETCH(QString, comment);
        QFETCH(QString, expected);
        QCOMPARE(PFeedbackTexts::commentPreview(comment), expected);
    }

    void relativeAge_data()
    {
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<QString>("expected");
        // Ages round down to the unit shown: 3599 seconds still reads as 59 minutes, and 23h59m as
        // 23 hours.
        QTest::newRow("59m59s") << qint64(59 * 60 + 59) << u"59m ago"_s;
        QTest::newRow("60m") << qint64(3600) << u"1h ago"_s;
        QTest::newRow("23h59m") << qint64(23 * 3600 + 59 * 60) << u"23h ago"_s;
        QTest::newRow("6d23h") << qint64(6 * 86400 + 23 * 3600) << u"6d ago"_s;
        // From seven days on, the text switches to a date in local time, written day first. It is
        // the date of the created instant, not of now.
        QTest::newRow("7d: local date") << qint64(7 * 86400) << u"1/2/2025"_s;
        // A clock behind the backend's never shows a negative age.
        QTest::newRow("5 minutes ahead") << qint64(-300) << u"0m ago"_s;
    }
    void relativeAge()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(QString, expected);
        QWidget context;
        // 2 February 2025, 02:30 UTC is still 1 February in the pinned zone (UTC-5).
        const PUtcTimestamp created = PUtcTimestamp::fromDateTime(QDateTime(QDate(2025, 2, 2), QTime(2, 30), QTimeZone::utc()));
        // The current instant is derived from the created one, so each row's age is exact whatever
        // the real clock says.
        const PUtcTimestamp now = created + std::chrono::seconds(ageSeconds);
        QCOMPARE(PFeedbackTexts::relativeAge(&context, created, now), expected);
    }

    void dateAtTimeIsLocal()
    {
        QWidget context;
        // 14:05 UTC is 09:05 in the pinned zone (UTC-5 in winter, UTC-4 in summer).
        QCOMPARE(PLocalTime::dateAtTime(&context, PUtcTimestamp::fromDateTime(QDateTime(QDate(2025, 3, 3), QTime(14, 5), QTimeZone::utc()))),
                 u"3/3/2025 at 09:05"_s);
        // In July the zone is four hours behind UTC, so 13:05 UTC is again 09:05. This case also
        // shows that the date reads day before month.
        QCOMPARE(PLocalTime::dateAtTime(&context, PUtcTimestamp::fromDateTime(QDateTime(QDate(2025, 7, 3), QTime(13, 5), QTimeZone::utc()))),
                 u"3/7/2025 at 09:05"_s);
    }

    void confidencePercent_data()
    {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<int>("percent");
        // Halves round up: 87.5 becomes 88 and 12.5 becomes 13, where rounding half to even would
        // give 12.
        QTest::newRow("0.875") << 0.875 << 88;
        QTest::newRow("0.125") << 0.125 << 13;
        QTest::newRow("0.004") << 0.004 << 0;
        QTest::newRow("1") << 1.0 << 100;
        // A NaN confidence reads as 0 rather than going through an undefined integer conversion.
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
    }
    void confidencePercent()
    {
        QFETCH(double, confidence);
        QFETCH(int, percent);
        QCOMPARE(PFeedbackTexts::confidencePercent(confidence), percent);
    }

    void activeFilterLabels()
    {
        QWidget context;
        FeedbackFiltersState filters;
        QVERIFY(PFeedbackTexts::activeFilterLabels(&context, filters, {}).isEmpty());
        filters.period = FeedbackPeriodScope::last7Days;
        filters.polarity = FeedbackPolarityScope::issueEvidence;
        QCOMPARE(PFeedbackTexts::activeFilterLabels(&context, filters, {}), (QStringList{u"Last 7 days"_s, u"Issue evidence"_s}));
        filters.rating = FeedbackRatingScope::threeStars;
        filters.category = FeedbackFilter::drinks;
        filters.tableId = u"gone"_s;
        // Labels keep a fixed order whatever order the filters were set in: period, rating, table,
        // category, polarity. A table id that the given list does not hold shows as unavailable.
        QCOMPARE(PFeedbackTexts::activeFilterLabels(&context, filters, {}),
                 (QStringList{u"Last 7 days"_s, u"3"_s, u"Table unavailable"_s, u"Drinks"_s, u"Issue evidence"_s}));
        const QList<TableModel> tables{TableModel(u"gone"_s, u"r-1"_s, u"Terrace"_s, u"token"_s, PUtcTimestamp())};
        // Once a table with that id is in the list, the third label becomes that table's name.
        QCOMPARE(PFeedbackTexts::activeFilterLabels(&context, filters, tables).at(2), u"Terrace"_s);
    }

    // A further page appends rows, and a new first row is one row inserted at the top. The tester
    // checks the model's signals.
    void listModelAppendsPages()
    {
        PFeedbackListModel model;
        // QtTest mode makes a model inconsistency fail this test instead of only logging a
        // warning.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QList<FeedbackModel> list{feedback(u"a"_s), feedback(u"b"_s)};
        QVERIFY(model.setFeedbacks(list));
        // The first list replaces an empty model, so it resets.
        QCOMPARE(reset.size(), 1);
        QList<FeedbackModel> longer = list;
        longer << feedback(u"c"_s) << feedback(u"d"_s);
        QVERIFY(model.setFeedbacks(longer));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(inserted.size(), 1);
        // The signal's arguments are parent, first and last: the two appended rows land at 2 and
        // 3, with no further reset.
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(inserted.first().at(2).toInt(), 3);
        // Setting the same list again changes nothing and returns false.
        QVERIFY(!model.setFeedbacks(longer));
        // A refresh with a new first row: that row comes at the top, the others stay.
        QList<FeedbackModel> refreshed{feedback(u"z"_s)};
        refreshed << longer;
        QVERIFY(model.setFeedbacks(refreshed));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 0);
        QCOMPARE(inserted.last().at(2).toInt(), 0);
        // Row "c" moves from 2 to 3, which shows the kept rows shifted down rather than being
        // rebuilt.
        QCOMPARE(model.rowOf(u"c"_s), 3);
        QCOMPARE(model.data(model.index(0), PFeedbackListModel::IdRole).toString(), u"z"_s);
    }

    // A new list tells what it changed of the one held, as the ids show it: the runs of rows that
    // went (from the last), then the runs that came (from the first), then the kept rows whose
    // feedback changed; a list that keeps no row, holds them in another order or scatters the
    // change over more than eight runs resets. One letter is one feedback id; an upper-case letter
    // is that feedback changed (another comment).
    void listModelTellsWhatChanged_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("told"); // "-first-last" removed, "+first-last" inserted, "~first-last" changed
        const QString abcd = u"abcd"_s;
        QTest::newRow("back to the first page") << abcd << u"ab"_s << QStringList{u"-2-3"_s};
        QTest::newRow("a row deleted") << abcd << u"acd"_s << QStringList{u"-1-1"_s};
        QTest::newRow("the first row deleted") << abcd << u"bcd"_s << QStringList{u"-0-0"_s};
        QTest::newRow("every row gone") << abcd << QString() << QStringList{u"-0-3"_s};
        QTest::newRow("a row deleted, the next one after") << abcd << u"acde"_s << QStringList{u"-1-1"_s, u"+3-3"_s};
        // Removals come last run first, so "c" at 2 goes before "a" at 0 and the second index does
        // not shift.
        QTest::newRow("two rows apart deleted") << abcd << u"bd"_s << QStringList{u"-2-2"_s, u"-0-0"_s};
        QTest::newRow("new rows at the top") << abcd << u"xyabcd"_s << QStringList{u"+0-1"_s};
        // Removing the dropped last row comes before inserting at the top, so the removal's
        // indices refer to the held list.
        QTest::newRow("a new row at the top, the last dropped") << abcd << u"xabc"_s << QStringList{u"-3-3"_s, u"+0-0"_s};
        QTest::newRow("a row changed") << abcd << u"aBcd"_s << QStringList{u"~1-1"_s};
        // The changed row is told at its index after the removal: "c" moves from 2 to 1.
        QTest::newRow("a row deleted, one changed") << abcd << u"aCd"_s << QStringList{u"-1-1"_s, u"~1-1"_s};
        QTest::newRow("reordered") << abcd << u"abdc"_s << QStringList{u"reset"_s};
        QTest::newRow("another list") << abcd << u"wxyz"_s << QStringList{u"reset"_s};
        // With nothing held, no row is kept, so even a first list resets.
        QTest::newRow("the first list") << QString() << u"ab"_s << QStringList{u"reset"_s};
        // Dropping every second of sixteen rows gives eight single-row runs, the most that are
        // told one by one. The next row, with nine runs, resets.
        QTest::newRow("eight runs") << u"abcdefghijklmnop"_s << u"acegikmo"_s
                                    << QStringList{u"-15-15"_s, u"-13-13"_s, u"-11-11"_s, u"-9-9"_s, u"-7-7"_s, u"-5-5"_s, u"-3-3"_s, u"-1-1"_s};
        QTest::newRow("nine runs") << u"abcdefghijklmnopqr"_s << u"acegikmoq"_s << QStringList{u"reset"_s};
    }
    void listModelTellsWhatChanged()
    {
        QFETCH(QString, held);
        QFETCH(QString, after);
        QFETCH(QStringList, told);
        // Each letter becomes a feedback whose id is the lower-case letter. An upper-case letter
        // changes only the comment, so the id still matches the held row and the change shows as
        // dataChanged.
        const auto list = [](const QString &ids) {
            QList<FeedbackModel> rows;
            for (const QChar id : ids) {
                const QString comment = id.isUpper() ? u"Changed"_s : u"As it was"_s;
                rows.append(feedback(QString(id.toLower()), {}, {}, std::nullopt, comment));
            }
            return rows;
        };
        PFeedbackListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFeedbacks(list(held));
        QStringList heard;
        // The handlers are connected after the held list is set, so its own reset is not heard and
        // only the signals of the second list are recorded.
        connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                [&heard](const QModelIndex &, int first, int last) { heard.append(u"-%1-%2"_s.arg(first).arg(last)); });
        connect(&model, &QAbstractItemModel::rowsInserted, &model,
                [&heard](const QModelIndex &, int first, int last) { heard.append(u"+%1-%2"_s.arg(first).arg(last)); });
        connect(&model, &QAbstractItemModel::dataChanged, &model, [&heard](const QModelIndex &from, const QModelIndex &to) {
            heard.append(u"~%1-%2"_s.arg(from.row()).arg(to.row()));
        });
        connect(&model, &QAbstractItemModel::modelReset, &model, [&heard] { heard.append(u"reset"_s); });
        QVERIFY(model.setFeedbacks(list(after)));
        QCOMPARE(heard, told);
        // Whatever signals were sent, the model must end up holding exactly the new list.
        QCOMPARE(model.feedbacks(), list(after));
    }

    // One layout sizes and places a card: the comment takes one line when it fits and two when it
    // does not; a narrower card wraps the pills onto more lines and grows.
    void cardLayoutFollowsItsContent()
    {
        QWidget context;
        const PFeedbackCardStyle style = PFeedbackCardStyle::of(&context);
        const FeedbackModel bare = feedback(u"a"_s);
        const FeedbackModel shortComment = feedback(u"b"_s, {}, {}, std::nullopt, u"Nice"_s);
        // 119 wide glyphs overflow one line at width 360 but stay within the preview limit, so the
        // extra height comes from the second line alone.
        const FeedbackModel longComment = feedback(u"c"_s, {}, {}, std::nullopt, QString(119, u'w'));
        const auto height = [&](const FeedbackModel &model, int width, std::optional<QString> table = std::nullopt) {
            return PFeedbackCardLayout::height(PFeedbackCardContent::of(&context, model, table, style), width, style);
        };
        // Line spacing is truncated to int, hence the one-pixel tolerance on the two-line check
        // below.
        const int lineSpacing = int(QFontMetricsF(style.commentFont).lineSpacing());
        QVERIFY(height(shortComment, 360) > height(bare, 360));
        QVERIFY(height(longComment, 360) >= height(shortComment, 360) + lineSpacing - 1);
        // More comment than two lines still takes two.
        QCOMPARE(height(feedback(u"d"_s, {}, {}, std::nullopt, QString(500, u'w')), 360), height(longComment, 360));

        const FeedbackModel tagged = feedback(u"e"_s, {FeedbackCategory::food, FeedbackCategory::atmosphere},
                                              {FeedbackCategory::service});
        // The same content is taller at 260 than at 900 because the pills and the long table name
        // wrap onto more lines.
        QVERIFY(height(tagged, 260, u"Terrace table by the window"_s) > height(tagged, 900, u"Terrace table by the window"_s));
        const PFeedbackCardContent content = PFeedbackCardContent::of(&context, tagged, u"T1"_s, style);
        // The rect's height comes from height() at the same width, so place() works in exactly the
        // space the layout asked for.
        const PFeedbackCardLayout::Geometry geometry =
            PFeedbackCardLayout::place(content, QRectF(0, 0, 360, height(tagged, 360, u"T1"_s)), style);
        QCOMPARE(geometry.stars.size(), 5);
        // Two guest tags and one negative tag make three pills, with five star rects beside them.
        QCOMPARE(geometry.pills.size(), 3);
        for (const QRectF &pill : geometry.pills)
            QVERIFY(geometry.card.contains(pill));
        QVERIFY(geometry.card.contains(geometry.table));
        QVERIFY(geometry.card.contains(geometry.age));
        QVERIFY(geometry.table.left() > geometry.pills.first().right());
    }
};

P_TEST_MAIN(TestFeedbackTexts)

#include "test_feedback_texts.moc"
