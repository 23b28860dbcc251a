#include "app/features/dashboard/domain/dashboard_providers.h"
#include "app/features/dashboard/ui/dashboard_page.h"
#include "app/features/dashboard/ui/dashboard_sections.h"
#include "app/features/dashboard/ui/rating_trend_chart.h"
#include "app/features/feedback/ui/feedback_detail_page.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/insights/ui/summary_detail_page.h"
#include "app/features/qr_codes/ui/table_qr_card.h"
#include "app/utils/local_time.h"

#include "screen_rows_fixture.h"
#include "support/test_main.h"

#include <QLabel>
#include <QTest>

#include <ctime>

using namespace Qt::Literals::StringLiterals;


// One clock: a feedback's date and time read the same, in the owner's local time, on every screen
// that shows them. Local times here are those of Auckland, east of UTC.
class TestScreenClock : public QObject
{
    Q_OBJECT

    static inline const QString feedbackId = u"6f1c2a4e-0001-4b7a-9c3d-5e6f7a8b9c0d"_s;
    static inline const QString summaryId = u"7a2b3c4d-0002-4b7a-9c3d-5e6f7a8b9c0d"_s;
    // Late in the evening in UTC, which is already the next day in Auckland (UTC+13 in March).
    static inline const QString lateEvening = u"2025-03-04T22:30:00Z"_s;
    // Two weeks on: the feed shows the date, not the age.
    static inline const PUtcTimestamp twoWeeksOn = PUtcTimestamp::parse(u"2025-03-18T09:00:00Z"_s).value();

    static const QLabel *visibleLabel(const QWidget *root, const QString &name)
    {
        return PScreenRowsTest::visibleChild<QLabel>(root, name);
    }

public:
    static void initMain()
    {
        qputenv("TZ", "Pacific/Auckland");
        tzset();
    }

private Q_SLOTS:
    void initTestCase()
    {
        PTestContainer::design()->apply(false);
        QCOMPARE(PLocalTime::zone().id(), QByteArray("Pacific/Auckland"));
    }

    void init()
    {
        QVERIFY(m_fx.start());
        m_fx.feedbacks = {m_fx.feedbackRow(feedbackId, 4, lateEvening, u"Lovely evening"_s)};
    }
    void cleanup() { m_fx.finish(); }
    void cleanupTestCase() { m_fx.backend.reset(); }

    void feedCardAndDetailPane()
    {
        ProviderContainer &container = m_fx.container(twoWeeksOn);
        auto *page = m_fx.show(new FeedbackFeedPage(container, m_fx.navigation), 1280);
        QTRY_COMPARE_WITH_TIMEOUT(page->listModel()->rowCount(), 1, 10000);
        QCOMPARE(page->listView()->cardAge(0), u"5/3/2025"_s);
        QTRY_VERIFY_WITH_TIMEOUT(visibleLabel(page, u"feedbackDetailDate"_s), 10000);
        QCOMPARE(visibleLabel(page, u"feedbackDetailDate"_s)->text(), u"5/3/2025 at 11:30"_s);
    }

    void detailPage()
    {
        ProviderContainer &container = m_fx.container(twoWeeksOn);
        auto *page = m_fx.show(new FeedbackDetailPage(container, m_fx.navigation, feedbackId), 600);
        QTRY_VERIFY_WITH_TIMEOUT(visibleLabel(page, u"feedbackDetailReceived"_s), 10000);
        QCOMPARE(visibleLabel(page, u"feedbackDetailReceived"_s)->text(), u"Received 5/3/2025 at 11:30"_s);
    }

    void dashboardRecentListAndTrend()
    {
        ProviderContainer &container = m_fx.container(PUtcTimestamp::parse(u"2025-03-06T09:00:00Z"_s).value());
        auto *page = m_fx.show(new DashboardPage(container, m_fx.navigation), 1280);
        QTRY_VERIFY_WITH_TIMEOUT(visibleLabel(page, u"dashboardRecentDate"_s), 10000);
        QCOMPARE(visibleLabel(page, u"dashboardRecentDate"_s)->text(), u"5/3/2025"_s);

        auto *trend = page->findChild<RatingTrendSection *>();
        QVERIFY(trend);
        QTRY_COMPARE_WITH_TIMEOUT(trend->chart()->points().size(), 1, 10000);
        QCOMPARE(trend->chart()->points().first().day, u"2025-03-05"_s);
        QCOMPARE(trend->chart()->tooltipText(0), u"5/3/2025: 4.0"_s);
    }

    // A summary made on Sunday evening in UTC was made on Monday in Auckland.
    void summaryCreationDay()
    {
        m_fx.summaries = {m_fx.summaryRow(summaryId, u"A good week."_s, {{u"created_at"_s, u"2025-03-09T21:00:00Z"_s}})};
        ProviderContainer &container = m_fx.container(twoWeeksOn);
        auto *page = m_fx.show(new SummaryDetailPage(container, m_fx.navigation, summaryId), 600);
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QLabel *>(u"insightsChipText"_s), 10000);
        QStringList chips;
        for (const QLabel *chip : page->findChildren<QLabel *>(u"insightsChipText"_s))
            chips << chip->text();
        QVERIFY2(chips.contains(u"Mon, 10 Mar 2025"_s), qPrintable(chips.join(u", "_s)));
    }

    // A table card of the QR codes page: created at 08:36 on 16 December in Auckland, which is
    // still the 15th in UTC.
    void qrCodesPageCreationDay()
    {
        PTableQrCard card;
        const TableModel table(u"table-1"_s, u"restaurant-1"_s, u"Table 1"_s, u"6f1c1c3e-51a8-4c3c-9a0a-000000000001"_s,
                               PUtcTimestamp::parse(u"2026-12-15T19:36:00Z"_s).value());
        card.setTable(table, QUrl(u"http://127.0.0.1:54321"_s), 120);
        QCOMPARE(card.dateWidget()->text(), u"Created 16/12/2026"_s);
    }

private:
    PScreenRowsTest::Fixture m_fx;
};

P_TEST_MAIN(TestScreenClock)
#include "test_screen_clock.moc"
