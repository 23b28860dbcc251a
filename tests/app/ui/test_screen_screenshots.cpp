/*
 * Walks the dashboard, the feed with and without its filters, two feedback details, the insights
 * and a long summary, and the settings, saving each screen as a PNG and checking its layout. It
 * does this for eight rows: two widths, two themes and two languages. The backend, the device and
 * the run persist across rows. m_signedIn and m_seeded make sign-in and the inserting of extra
 * rows happen once, while open() builds a fresh run for each row. P_SAVE ends a row at the first
 * screen that fails.
 */
#include "app/features/dashboard/ui/dashboard_page.h"
#include "app/features/feedback/domain/feedback_model.h"
#include "app/features/feedback/ui/feedback_detail_page.h"
#include "app/features/feedback/ui/feedback_detail_view.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/insights/domain/ai_summary_model.h"
#include "app/features/insights/ui/ai_insights_page.h"
#include "app/features/insights/ui/summary_detail_page.h"
#include "app/features/insights/ui/summary_detail_view.h"
#include "app/features/settings/ui/pages/settings_page.h"
#include "app/ui/design/theme_mode.h"

#include "support/app_run.h"
#include "support/build_paths.h"
#include "support/fake_backend.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// In screens(): saves and checks the screen, and ends the row when that failed.
#define P_SAVE(path)                                                                                                   \
    do {                                                                                                               \
        save(path);                                                                                                    \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

// The dashboard, the feed (its filters open too), a feedback's details, the insights and the
// settings as the owner sees them in English and German, light and dark, in a narrow (400 px) and
// a wide (1 280 px) window, written to <build>/screenshots/screens/ for the eye; each shows its
// text whole and every control within reach (PLayoutCheck). The restaurant's newest feedback
// carries markup, a right-to-left override and a very long comment. (The QR codes page has these
// rows in test_qr_page_screenshots.) A row stops at the first screen that fails its checks.
class TestScreenScreenshots : public QObject
{
    Q_OBJECT

    // Guest texts a screen must show as they are: markup, a right-to-left override, a long comment.
    static inline const QString markupId = u"6f1c2a4e-0a0a-4b7a-9c3d-5e6f7a8b9c0d"_s;
    // Fixed ids let the routes and checks name the inserted rows.
    static inline const QString longId = u"6f1c2a4e-0b0b-4b7a-9c3d-5e6f7a8b9c0d"_s;
    static inline const QString rtlId = u"6f1c2a4e-0c0c-4b7a-9c3d-5e6f7a8b9c0d"_s;
    static inline const QString longSummaryId = u"7a2b3c4d-0d0d-4b7a-9c3d-5e6f7a8b9c0d"_s;

private Q_SLOTS:
    // The demo data is seeded once for the whole test case.
    void initTestCase() { m_backend.seedDemo(); }

    // Each row's run, and so its window, is dropped after the row.
    void cleanup() { m_run.reset(); }

    void cleanupTestCase() { cleanup(); }

    // Eight rows named like "400-dark-de-DE", width first.
    void screens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        for (int width : {400, 1280})
            for (bool dark : {false, true})
                for (const char *language : {"en-US", "de-DE"})
                    QTest::addRow("%d-%s-%s", width, dark ? "dark" : "light", language) << width << dark << QString::fromLatin1(language);
    }

    void screens()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        // Built in the data tag's format, so every file name matches its row.
        const QString name = u"%1-%2-%3"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s, language);
        const QString folder = PBuildPaths::buildDirectory() + u"/screenshots/screens/"_s;
        QVERIFY(QDir().mkpath(folder));
        // open() uses QTRY and QCOMPARE, which return only from open() itself, so its failure is
        // checked here.
        open(width);
        QVERIFY(!QTest::currentTestFailed());
        m_run->setTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
        m_run->setLanguage(language);
        QVERIFY(!QTest::currentTestFailed());

        go(u"/"_s);
        // A recent row appearing shows that the dashboard's data has loaded.
        QTRY_VERIFY_WITH_TIMEOUT(m_run->window->findChildren<QWidget *>(u"dashboardRecentRow"_s).size() > 0, 20000);
        P_SAVE(folder + u"dashboard-"_s + name);
        scrollToEnd(visibleChild<DashboardPage>(m_run->window.get()));
        P_SAVE(folder + u"dashboard-end-"_s + name);

        go(u"/feedback"_s);
        FeedbackFeedPage *feed = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((feed = visibleChild<FeedbackFeedPage>(m_run->window.get())) && feed->listModel()->rowCount() > 3, 20000);
        // At 960 px and wider the feed shows a detail view beside the list, and the shot waits for
        // it.
        if (width >= 960)
            QTRY_VERIFY_WITH_TIMEOUT(feed->findChild<PFeedbackDetailView *>(), 10000);
        P_SAVE(folder + u"feed-"_s + name);
        auto *filtersToggle = feed->findChild<QPushButton *>(u"feedbackFiltersToggle"_s);
        QVERIFY(filtersToggle);
        filtersToggle->click();
        QTRY_VERIFY(visibleChild<QWidget>(feed, u"feedbackSentimentSection"_s));
        P_SAVE(folder + u"feed-filters-"_s + name);
        // Closed again so the later screens do not start with the filters open.
        filtersToggle->click();

        for (const auto &[id, label] : {std::pair{markupId, u"markup"_s}, std::pair{longId, u"long"_s}}) {
            // Wide windows show the detail inside the feed through ?id=; narrow ones open its own
            // route.
            go(width >= 960 ? u"/feedback?id="_s + id : u"/feedback/"_s + id);
            QTRY_VERIFY_WITH_TIMEOUT(detailShows(id), 20000);
            P_SAVE(folder + u"detail-"_s + label + u'-' + name);
            if (id == longId) {
                scrollToEnd(visibleChild<PFeedbackDetailView>(m_run->window.get()));
                P_SAVE(folder + u"detail-long-end-"_s + name);
            }
        }

        go(u"/insights"_s);
        AIInsightsPage *insights = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((insights = visibleChild<AIInsightsPage>(m_run->window.get())) && !insights->summaryCards().isEmpty(),
                                 20000);
        if (width >= 960)
            QTRY_VERIFY_WITH_TIMEOUT(insights->findChild<SummaryDetailView *>(), 10000);
        P_SAVE(folder + u"insights-"_s + name);
        // Narrow windows show no detail beside the cards, so the first card's summary is opened on
        // its own route.
        if (width < 960) {
            const QString summaryId = insights->summaryCards().first()->summary().id();
            m_run->router().push(u"/insights/"_s + summaryId);
            QTRY_VERIFY_WITH_TIMEOUT(visibleChild<SummaryDetailView>(m_run->window.get()), 20000);
            P_SAVE(folder + u"insights-detail-"_s + name);
        }
        // A summary far longer than a screen: cut on its card and in its view, whole behind the button.
        go(u"/insights/"_s + longSummaryId);
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<SummaryDetailView>(m_run->window.get())
                                     && visibleChild<SummaryDetailView>(m_run->window.get())->summary().id() == longSummaryId,
                                 20000);
        P_SAVE(folder + u"insights-long-"_s + name);
        scrollToEnd(visibleChild<SummaryDetailView>(m_run->window.get()));
        P_SAVE(folder + u"insights-long-end-"_s + name);

        go(u"/settings"_s);
        QTRY_VERIFY(visibleChild<SettingsPage>(m_run->window.get()));
        P_SAVE(folder + u"settings-"_s + name);
    }

private:
    // The old run is reset before the new one is built, so only one window exists at a time.
    void open(int width)
    {
        m_run.reset();
        m_run = std::make_unique<PAppRunTest::AppRun>(m_backend, m_device, width, 860);
        // Later rows skip signing in and only wait for the current restaurant.
        if (!m_signedIn) {
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
            m_run->signIn(PAppRunTest::demoEmail, PAppRunTest::demoPassword);
            m_signedIn = true;
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant().has_value(), 20000);
        if (!m_seeded) {
            const QString restaurantId = m_run->currentRestaurant()->id();
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // created_at is now minus 60·minutesAgo seconds; for example, 3 gives 180 s earlier,
            // so markupId (1) is the newest row and longId (3) the oldest.
            const auto row = [&](const QString &id, int rating, const QString &comment, int minutesAgo, QJsonObject extra = {}) {
                extra.insert(u"id"_s, id);
                extra.insert(u"restaurant_id"_s, restaurantId);
                extra.insert(u"rating"_s, rating);
                extra.insert(u"comment"_s, comment);
                extra.insert(u"created_at"_s, now.addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs));
                return extra;
            };
            // 80 repeats of the sentence make a comment far longer than any screen.
            const QString longComment =
                u"Wir waren zum Geburtstag meiner Mutter hier, und der Abend hatte viele schöne Momente. "_s.repeated(80);
            const QJsonObject analysis{
                {u"summary"_s, u"Gast lobt <b>das Essen</b>, bemängelt aber den Service."_s},
                {u"categories"_s, QJsonObject{{u"service"_s, QJsonObject{{u"mentioned"_s, true},
                                                                         {u"polarity"_s, u"negative"_s},
                                                                         {u"confidence"_s, 0.82},
                                                                         {u"evidence"_s, u"<i>der Kellner</i> kam nie"_s}}}}}};
            const QList<QJsonObject> inserted = m_backend.insertRows(FeedbackModel::table, QJsonArray{
                row(longId, 4, longComment, 3),
                row(rtlId, 2, u"Kellner \u202Enie wieder\u202C, sagt der Gast"_s, 2,
                    {{u"negative_tags"_s, QJsonArray{u"service"_s}}}),
                row(markupId, 3, u"<b>x</b><a href=\"https://example.org\">y</a><img src=x> – ganz normal gegessen"_s, 1,
                    {{u"tags"_s, QJsonArray{u"food"_s}}, {u"negative_tags"_s, QJsonArray{u"service"_s}},
                     {u"ai_analysis"_s, analysis}}),
            });
            // All three rows must be inserted before any screen relies on them.
            QCOMPARE(inserted.size(), 3);
            const QString longSummary = u"Die Gäste loben die Terrasse und das Risotto; mehrere warteten lange auf die Rechnung. "_s.repeated(70);
            // A weekly summary from seven days before today to yesterday; for example, with today
            // the 10th it runs from the 3rd to the 9th.
            const QJsonObject summary = m_backend.insertRow(AISummaryModel::table, QJsonObject{
                {u"id"_s, longSummaryId}, {u"restaurant_id"_s, restaurantId}, {u"period_type"_s, u"weekly"_s},
                {u"period_start"_s, now.date().addDays(-7).toString(Qt::ISODate)},
                {u"period_end"_s, now.date().addDays(-1).toString(Qt::ISODate)}, {u"summary_text"_s, longSummary},
                {u"topics"_s, QJsonArray{QJsonObject{{u"label"_s, u"<b>Terrasse</b>"_s}, {u"mention_count"_s, 5}}}},
                {u"avg_rating"_s, 4.1}, {u"feedback_count"_s, 23}});
            QCOMPARE(summary.value(u"id"_s).toString(), longSummaryId);
            m_seeded = true;
            // The second call finds m_seeded set, so it only rebuilds the run and waits for the
            // restaurant.
            open(width); // every screen starts from the rows just added
        }
    }

    void go(const QString &location)
    {
        m_run->router().go(location);
        // Waits until the router has reached the location before the caller looks for the screen.
        QTRY_COMPARE(m_run->location(), location);
    }

    // Scrolls the first scroll area in `root` (or above it) to its end.
    static void scrollToEnd(QWidget *root)
    {
        QScrollArea *area = nullptr;
        // Searches upward from root first, then down into its children.
        for (QWidget *widget = root; widget && !area; widget = widget->parentWidget())
            area = qobject_cast<QScrollArea *>(widget);
        if (!area && root)
            area = root->findChild<QScrollArea *>();
        // Without a scroll area nothing is scrolled.
        if (area)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    }

    bool detailShows(const QString &id) const
    {
        const auto *view = visibleChild<PFeedbackDetailView>(m_run->window.get());
        // False until a detail view is visible and shows that exact feedback.
        return view && view->feedback().id() == id;
    }

    // Grabs the settled window to `path`.png and checks its layout; see P_SAVE.
    void save(const QString &path)
    {
        // Waits before grabbing, so spinners or animations are not caught halfway.
        QTRY_VERIFY(PTestWindow::settled(m_run->window.get())); // the delayed parts (spinners, animations) settle
        QVERIFY(m_run->window->grab().save(path + u".png"_s));
        // After the grab, so the image is saved even when the layout check fails.
        P_VERIFY_LAYOUT(m_run->window.get());
    }

    PFakeBackend m_backend;
    PAppRunTest::Device m_device;
    std::unique_ptr<PAppRunTest::AppRun> m_run;
    // Kept across rows; set once the first run has signed in.
    bool m_signedIn = false;
    // Set once the extra feedback rows and the long summary are inserted.
    bool m_seeded = false;
};

P_TEST_MAIN(TestScreenScreenshots)
#include "test_screen_screenshots.moc"
