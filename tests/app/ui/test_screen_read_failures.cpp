/*
 * Checks that a read the fake backend refuses makes the dashboard, the feedback detail page or the
 * feed's detail pane ask to try again, and that no label on the page shows the text for unsaved
 * changes. Each data row names the read to refuse, the screen to open, the object name of the
 * widget that must show the failure, and a title and message; an empty title means a plain label
 * rather than a PErrorState panel. refuse() sets up the backend before the container is built, and
 * only then is the page shown. A second test checks that the pane's retry reads the feedback that
 * is now selected.
 */
#include "app/features/dashboard/data/dashboard_repository.h"
#include "app/features/dashboard/domain/dashboard_providers.h"
#include "app/features/dashboard/ui/dashboard_page.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/feedback_detail_page.h"
#include "app/features/feedback/ui/feedback_detail_pane.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/ui/design/design.h"
#include "app/ui/widgets/error_state.h"
#include "platform/errors/exceptions.h"

#include "app/providers/core_providers.h"

#include "screen_rows_fixture.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

// Which read the backend refuses.
enum class RefusedRead { restaurants, statistics, trend, recent, feedback };

// Needed so that QTest::addColumn<RefusedRead> and QFETCH can store the enum in a data row.
Q_DECLARE_METATYPE(RefusedRead)

// A read the backend refuses never says that a change was not saved: every panel and card that
// shows a failed read asks to try again, in its own words.
class TestScreenReadFailures : public QObject
{
    Q_OBJECT

    static inline const QString feedbackId = u"6f1c2a4e-0001-4b7a-9c3d-5e6f7a8b9c0d"_s;
    // The shared message of the four rows whose failure shows as a PErrorState panel with a title.
    static inline const QString tryAgain = u"Please try again in a moment."_s;
    // No label on the page may show this text, so a failed read is never reported as a failed
    // save.
    static inline const QString unsaved = u"We could not save your changes right now. Please try again."_s;

private Q_SLOTS:
    void initTestCase() { PTestContainer::design()->apply(false); }

    // Before each test, a failing start fails the test at once.
    void init() { QVERIFY(m_fx.start()); }
    void cleanup() { m_fx.finish(); }
    // The backend outlives the tests and is released only after all of them.
    void cleanupTestCase() { m_fx.backend.reset(); }

    // Two rows refuse the same feedback read but open different screens, so the detail page and
    // the feed's pane are each checked in their own words.
    void refusedReadsAskToTryAgain_data()
    {
        QTest::addColumn<RefusedRead>("refused");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("shownIn");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("dashboard: restaurant") << RefusedRead::restaurants << u"dashboard"_s << u"dashboardRestaurantError"_s
                                               << u"Could not load your restaurant"_s << tryAgain;
        QTest::newRow("dashboard: statistics") << RefusedRead::statistics << u"dashboard"_s << u"dashboardError"_s
                                               << u"Could not load the dashboard"_s << tryAgain;
        QTest::newRow("dashboard: rating trend") << RefusedRead::trend << u"dashboard"_s << u"dashboardTrendMessage"_s
                                                 << QString() << u"The rating trend is unavailable right now."_s;
        QTest::newRow("dashboard: recent feedback") << RefusedRead::recent << u"dashboard"_s << u"dashboardRecentMessage"_s
                                                    << QString() << u"Recent feedback is unavailable right now."_s;
        QTest::newRow("feedback detail page") << RefusedRead::feedback << u"detail page"_s << u"feedbackDetailPageError"_s
                                              << u"Could not load this feedback"_s << tryAgain;
        QTest::newRow("feed's detail pane") << RefusedRead::feedback << u"feed"_s << u"feedbackDetailError"_s
                                            << u"Could not load feedback"_s << tryAgain;
    }

    void refusedReadsAskToTryAgain()
    {
        QFETCH(RefusedRead, refused);
        QFETCH(QString, screen);
        QFETCH(QString, shownIn);
        QFETCH(QString, title);
        QFETCH(QString, message);

        // The one row carries feedbackId, which is the id that the detail page and the pane ask
        // for.
        m_fx.feedbacks = {m_fx.feedbackRow(feedbackId, 4, u"2025-03-04T22:30:00Z"_s, u"Lovely evening"_s)};
        // Set up before the container exists, so the first load already meets the refusal.
        refuse(refused);
        std::vector<ProviderOverride> overrides;
        // The trend comes with the figures' rows when it can; here it is read on its own (as a trend
        // asked again without new figures is), so that only its read is refused.
        if (refused == RefusedRead::trend)
            overrides.push_back(dashboardRatingTrendProvider.overrideWith(&readTrendAlone));
        // The clock is fixed, so the feedback's timestamp is always 37.5 hours before the page's
        // "now" (2025-03-04 22:30 to 2025-03-06 12:00).
        ProviderContainer &container =
            m_fx.container(PUtcTimestamp::parse(u"2025-03-06T12:00:00Z"_s).value(), std::move(overrides));
        QWidget *page = nullptr;
        // The dashboard and the feed open 1280 wide, the detail page 600 wide.
        if (screen == QLatin1String("dashboard"))
            page = m_fx.show(new DashboardPage(container, m_fx.navigation), 1280);
        else if (screen == QLatin1String("detail page"))
            page = m_fx.show(new FeedbackDetailPage(container, m_fx.navigation, feedbackId), 600);
        else {
            // The feed opens with the feedback already selected, so its detail pane loads it and
            // meets the refusal.
            FeedbackFeedLink selecting;
            selecting.selectedFeedbackId = feedbackId;
            page = m_fx.show(new FeedbackFeedPage(container, m_fx.navigation, selecting), 1280);
        }

        // An empty title marks the trend and recent rows, whose failure is a plain label.
        if (title.isEmpty()) {
            // The loads are asynchronous, so this waits up to ten seconds for the widget to
            // appear.
            QTRY_VERIFY_WITH_TIMEOUT(PScreenRowsTest::visibleChild<QLabel>(page, shownIn), 10000);
            QCOMPARE(PScreenRowsTest::visibleChild<QLabel>(page, shownIn)->text(), message);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(PScreenRowsTest::visibleChild<PErrorState>(page, shownIn), 10000);
            const PErrorState *panel = PScreenRowsTest::visibleChild<PErrorState>(page, shownIn);
            QCOMPARE(panel->title(), title);
            QCOMPARE(panel->message(), message);
        }
        // findChildren does not filter by visibility, so hidden labels are checked too; a failure
        // names the label's object name.
        for (const QLabel *label : page->findChildren<QLabel *>())
            QVERIFY2(label->text() != unsaved, qPrintable(label->objectName()));
    }

    // The feed's pane moved from one feedback that failed to load to another that fails at once:
    // its Try Again reads the feedback now selected (it read the one before, which nothing showed,
    // and the pane stayed as it was; seen when the refusal of a proxy failed both).
    void paneTriesAgainTheFeedbackSelected()
    {
        const QString other = u"6f1c2a4e-0002-4b7a-9c3d-5e6f7a8b9c0d"_s;
        // Shared so that the lambda's copy and the test see the same list, holding the ids in the
        // order they were read.
        auto reads = std::make_shared<QStringList>();
        std::vector<ProviderOverride> overrides;
        overrides.push_back(feedbackDetailNotifierProvider.overrideWith(
            [reads](Ref &, const QString &id) -> QCoro::Task<std::optional<FeedbackModel>> {
                *reads << id;
                // An empty id (nothing selected) reads nothing; every other id throws, so both
                // selections fail.
                if (!id.isEmpty())
                    throw PStateError(u"Refused"_s);
                co_return std::nullopt;
            }));
        ProviderContainer &container =
            m_fx.container(PUtcTimestamp::parse(u"2025-03-06T12:00:00Z"_s).value(), std::move(overrides));
        auto *pane = m_fx.show(new PFeedbackDetailPane(container, m_fx.navigation), 600);
        pane->setSelectedId(feedbackId);
        QTRY_VERIFY(PScreenRowsTest::visibleChild<PErrorState>(pane, u"feedbackDetailError"_s));
        pane->setSelectedId(other);
        // Both reads have run, so the pane now shows the failure of the second selection.
        QTRY_COMPARE(*reads, (QStringList{feedbackId, other}));
        // Lets the pane apply the second failure before its panel is looked up.
        QCoreApplication::processEvents();
        PErrorState *panel = PScreenRowsTest::visibleChild<PErrorState>(pane, u"feedbackDetailError"_s);
        QVERIFY(panel);
        auto *button = panel->findChild<QAbstractButton *>(u"errorStateAction"_s);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The retry must read `other`, the current selection, as the third read.
        QTRY_COMPARE(*reads, (QStringList{feedbackId, other, other}));
    }

private:
    // The trend of a request, read by a repository of its own that reads no figures.
    static QCoro::Task<QList<RatingTrendPoint>> readTrendAlone(Ref &ref, const DashboardTrendRequest &request)
    {
        // A repository of its own, built from the container's data source, logger and clock, so
        // that only the trend's request reaches the backend.
        auto repository = std::make_shared<PDashboardRepository>(ref.read(supabaseDataSourceProvider), ref.read(loggerProvider),
                                                                 ref.read(clockProvider), QTimeZone::utc());
        // readTrendAlone is not a coroutine; readTrend takes the repository and request by value,
        // so its frame keeps them alive across the co_await.
        return readTrend(std::move(repository), request);
    }
    static QCoro::Task<QList<RatingTrendPoint>> readTrend(std::shared_ptr<PDashboardRepository> repository,
                                                          DashboardTrendRequest request)
    {
        auto reading = repository->getRatingTrend(request.restaurantId, request.period);
        co_return co_await std::move(reading);
    }

    void refuse(RefusedRead refused)
    {
        PFakeBackend &fake = m_fx.backend->fake();
        switch (refused) {
        case RefusedRead::restaurants:
            // The restaurants and feedback rows are refused for every GET on their path.
            m_fx.refuse("GET", u"/rest/v1/restaurants"_s);
            return;
        case RefusedRead::feedback:
            m_fx.refuse("GET", u"/rest/v1/feedbacks"_s);
            return;
        case RefusedRead::statistics:
        case RefusedRead::trend:
        case RefusedRead::recent:
            // The three dashboard reads share one path and fall through to the interceptor below.
            break;
        }
        // The three reads of the dashboard are told apart by what they ask for.
        fake.intercept("GET", u"/rest/v1/feedbacks"_s, [this, refused](const PRecordedRequest &request) {
            // recent is a query ordered by created_at.desc; trend is a select without comment;
            // statistics is neither. For example, a select without comment and no such order
            // counts as the trend.
            const QString columns = request.query.queryItemValue(u"select"_s, QUrl::FullyDecoded);
            const bool recent = request.query.queryItemValue(u"order"_s).contains(u"created_at.desc"_s);
            const bool trend = !columns.contains(u"comment"_s);
            const bool refuse = (refused == RefusedRead::recent && recent) || (refused == RefusedRead::trend && trend)
                                || (refused == RefusedRead::statistics && !recent && !trend);
            if (refuse)
                return std::optional(PScreenRowsTest::refusedQuery());
            // Queries that are not refused are answered with the fixture's rows, filtered by the
            // request's own query.
            return std::optional(PScreenRowsTest::jsonRows(
                PScreenRowsTest::select(m_fx.feedbacks, request.query, {u"id"_s}, u"created_at"_s)));
        });
    }

    PScreenRowsTest::Fixture m_fx;
};

P_TEST_MAIN(TestScreenReadFailures)
#include "test_screen_read_failures.moc"
