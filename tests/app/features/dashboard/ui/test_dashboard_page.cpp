#include "app/features/dashboard/domain/dashboard_providers.h"
#include "app/features/dashboard/ui/biggest_issue_card.h"
#include "app/features/dashboard/ui/dashboard_page.h"
#include "app/features/dashboard/ui/dashboard_sections.h"
#include "app/features/dashboard/ui/rating_trend_chart.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/error_state.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/router/declarative_router.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "support/build_paths.h"
#include "support/recording_navigation.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_wait.h"
#include "support/test_window.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const PUtcTimestamp now = PUtcTimestamp::now();
// How long a test waits to see that nothing more is asked (a fixed wait, for what must not happen).
constexpr int quiet = 300;
const QString statsRead = u"getDashboardStats"_s;
const QString trendRead = u"getRatingTrend"_s;
const QString recentRead = u"getRecentFeedbacks"_s;

QJsonObject row(const QString &restaurantId, int rating, std::chrono::seconds age, QJsonObject extra = {})
{
    extra.insert(u"restaurant_id"_s, restaurantId);
    extra.insert(u"rating"_s, rating);
    extra.insert(u"created_at"_s, (now - age).toIsoString());
    return extra;
}

QJsonObject analysis(const QString &category, const QString &polarity, double confidence, const QString &evidence)
{
    return QJsonObject{{u"summary"_s, evidence},
                       {u"categories"_s, QJsonObject{{category, QJsonObject{{u"mentioned"_s, true},
                                                                            {u"polarity"_s, polarity},
                                                                            {u"confidence"_s, confidence},
                                                                            {u"evidence"_s, evidence}}}}}};
}

QJsonObject complaint(const QString &restaurantId, int index)
{
    const QString sentence = QStringList{u"The waiter forgot our drinks twice."_s, u"Service was slow and unfriendly."_s,
                                         u"We waited 40 minutes for the waiter."_s, u"Der Kellner war sehr langsam."_s}
                                 .at(index % 4);
    return row(restaurantId, 2, std::chrono::hours(3 + 7 * index),
               {{u"comment"_s, sentence}, {u"negative_tags"_s, QJsonArray{u"service"_s}},
                {u"ai_analysis"_s, analysis(u"service"_s, u"negative"_s, 0.7 + 0.05 * index, sentence)}});
}

QString labelText(const QWidget *root, const QString &name)
{
    const QLabel *label = visibleChild<QLabel>(root, name);
    return label ? label->text() : QString();
}

PChip *chip(const QWidget *root, const QString &period)
{
    for (PChip *candidate : root->findChildren<PChip *>(u"dashboardPeriodChip"_s)) {
        if (candidate->property("period").toString() == period)
            return candidate;
    }
    return nullptr;
}

} // namespace

// The dashboard page offscreen against the fake backend and its issue theme.
class TestDashboardPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_backend.emplace(m_log.logger);
        setIssueThemeRetrySchedule(Retry::defaultScheduleWithDelay(1ms));
    }

    void init()
    {
        m_backend->reset();
        m_log.clear();
    }

    void cleanup()
    {
        m_window.reset();
        m_container.reset();
        m_navigation.calls.clear();
        // The layout rows switch the language: English again for the next test, whether the row
        // passed or stopped at a failed check.
        PLocalizationScope::setLocale(PLocale::fromTag(u"en-US"_s));
    }

    void cleanupTestCase()
    {
        cleanup();
        m_backend->signOut();
        m_backend.reset();
    }

    // The dashboard is the page under every other section ("/" is the parent of all of them): built
    // there, it asks nothing until the owner goes to it.
    void nothingIsAskedBeforeThePageIsShown()
    {
        const QString restaurantId = seed();
        QVERIFY(!restaurantId.isEmpty());
        makeContainer();
        PDeclarativeRouter::Options setup;
        setup.initialLocation = u"/feedback"_s;
        setup.routes = {PRoute(u"/"_s,
                               [this](const PRouteState &, const PBuildContext &) {
                                   return new DashboardPage(*m_container, m_navigation);
                               },
                               {PRoute(u"feedback"_s, [](const PRouteState &, const PBuildContext &) { return new QWidget; })})};
        auto router = std::make_unique<PDeclarativeRouter>(setup);
        router->view()->resize(1280, 900);
        router->view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(router->view()));
        auto *page = router->view()->findChild<DashboardPage *>();
        QVERIFY(page && !page->isVisible());
        // The restaurant is there (the shell and the router read it): only the dashboard's own reads
        // wait.
        P_AWAIT(restaurant, m_container->future(restaurantNotifierProvider));
        QVERIFY(restaurant.has_value());
        QTest::qWait(quiet); // a fixed wait: nothing is asked before the page shows
        QCOMPARE(readsBegun(), 0);
        QVERIFY(!m_container->exists(dashboardNotifierProvider));
        router->pop();
        QTRY_COMPARE(page->findChild<OverviewCard *>(u"dashboardTotalCard"_s)->value(), u"24"_s);
        QTRY_VERIFY(page->findChild<RatingTrendSection *>()->chart()->isVisibleTo(page));
        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), 5);
        QCOMPARE(asked(statsRead, restaurantId), 1);
        QCOMPARE(asked(trendRead, restaurantId), 1);
        QCOMPARE(asked(recentRead, restaurantId), 1);
    }

    // Leaving the tab lets the biggest issue's request go (a running one is cancelled with it).
    void leavingTheTabLetsTheBiggestIssueGo()
    {
        QVERIFY(!seed().isEmpty());
        DashboardPage *page = showPageInSections(1280);
        auto *card = page->findChild<BiggestIssueCard *>();
        QTRY_VERIFY(card->request().has_value());
        const IssueThemeRequest request = *card->request();
        QVERIFY(m_container->exists(issueThemeNotifierProvider(request)));
        m_sections->setCurrentWidget(m_otherSection);
        QVERIFY(!card->request());
        QTRY_VERIFY(!m_container->exists(issueThemeNotifierProvider(request)));
        // Back on the tab, the card asks again.
        m_sections->setCurrentWidget(page);
        QTRY_VERIFY(card->request().has_value());
        QTRY_VERIFY(!labelText(card, u"biggestIssueHeadline"_s).isEmpty());
    }

    void figuresOfThePeriodStayUntilTheNextArrive()
    {
        QVERIFY(!seed().isEmpty());
        DashboardPage *page = showPage(1280);
        auto *total = page->findChild<OverviewCard *>(u"dashboardTotalCard"_s);
        QTRY_COMPARE(total->value(), u"24"_s); // 20 in the week, plus the four complaints
        QCOMPARE(page->findChild<OverviewCard *>(u"dashboardAverageCard"_s)->value(), u"4.2"_s); // 100 / 24 = 4.1666…
        QVERIFY(chip(page, u"weekly"_s)->isChecked());

        QTest::mouseClick(chip(page, u"monthly"_s), Qt::LeftButton);
        // The weekly figures and chip stay until the monthly figures are in.
        QCOMPARE(total->value(), u"24"_s);
        QVERIFY(chip(page, u"weekly"_s)->isChecked());
        QVERIFY(!chip(page, u"monthly"_s)->isChecked());
        QTRY_COMPARE(total->value(), u"26"_s);
        QVERIFY(chip(page, u"monthly"_s)->isChecked());
        QVERIFY(!chip(page, u"weekly"_s)->isChecked());
        // The trend asks for the new period and starts from its loading card.
        auto *trend = page->findChild<RatingTrendSection *>();
        QCOMPARE(trend->request()->period, DashboardPeriod::monthly);
        QTRY_VERIFY(trend->chart()->isVisibleTo(page));
    }

    void recentFeedbackOpensTheFeed_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("wide") << 1280 << u"go:/feedback?id="_s;
        QTest::newRow("narrow") << 800 << u"go:/feedback/"_s;
    }

    void recentFeedbackOpensTheFeed()
    {
        QFETCH(int, width);
        QFETCH(QString, prefix);
        QVERIFY(!seed().isEmpty());
        DashboardPage *page = showPage(width);
        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), 5);
        QWidget *first = page->findChildren<QWidget *>(u"dashboardRecentRow"_s).first();
        const QString id = first->property("feedbackId").toString();
        first->ensurePolished();
        auto *scroll = page->findChild<QScrollArea *>();
        scroll->ensureWidgetVisible(first);
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(20, first->height() / 2));
        QTRY_COMPARE(m_navigation.calls, QStringList{prefix + id});
    }

    void theBiggestIssueIsNamedByTheServer()
    {
        QVERIFY(!seed().isEmpty());
        DashboardPage *page = showPage(1280);
        auto *card = page->findChild<BiggestIssueCard *>();
        QTRY_VERIFY(!labelText(card, u"biggestIssueHeadline"_s).isEmpty());
        QVERIFY(!labelText(card, u"biggestIssueHeadline"_s).startsWith(u"Recurring issue"_s));
        QVERIFY(!visibleChild<QLabel>(card, u"biggestIssueErrorNote"_s));
        QCOMPARE(card->findChildren<QWidget *>(u"biggestIssueQuote"_s).size(), 3);
        auto *cta = visibleChild<QPushButton>(card, u"biggestIssueCta"_s);
        QCOMPARE(cta->text(), u"View 4 feedbacks"_s);
        cta->click();
        QTRY_COMPARE(m_navigation.calls, QStringList{u"go:/feedback?category=service&polarity=issues&period=7d"_s});
    }

    // The quotes under "What guests say about it" show their last line whole, wide and narrow, in
    // English and German: each quote is as high as the lines it paints (a line holding a letter
    // another font draws is taller than the font's line spacing) and lies within its card.
    void quotesShowTheirLastLine_data()
    {
        PLayoutCheck::addWidthAndLanguageRows();
    }
    void quotesShowTheirLastLine()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        const QStringList quotes{
            u"We waited 40 minutes before anyone took our order. The tables were sticky and the room felt cramped."_s,
            u"The waiter said \u0916\u093E\u0928\u093E \u0924\u0948\u092F\u093E\u0930 \u0939\u0948 twice, and we still "
            u"waited half an hour for cold food."_s,
            u"Slow service, we waited a long time for the bill."_s};
        QJsonArray rows;
        for (int i = 0; i < quotes.size(); ++i) {
            rows.append(row(restaurantId, 2, std::chrono::hours(3 + 7 * i),
                            {{u"comment"_s, quotes.at(i)}, {u"negative_tags"_s, QJsonArray{u"service"_s}},
                             {u"ai_analysis"_s, analysis(u"service"_s, u"negative"_s, 0.9 - 0.05 * i, quotes.at(i))}}));
        }
        fake().insertRows(u"feedbacks"_s, rows);
        fake().scriptFunction(u"dashboard-issue-theme"_s, PScriptedReply::json(422, R"({"error":"x"})"));
        PDesign design;
        design.initialize(m_log.logger);
        design.apply(false);
        PLocalizationScope::setLocale(PLocale::fromTag(language));
        DashboardPage *page = showPage(width, 820);
        auto *card = page->findChild<BiggestIssueCard *>();
        QTRY_COMPARE(card->findChildren<QWidget *>(u"biggestIssueQuote"_s).size(), 3);
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));
        QStringList shown;
        for (const auto *quote : card->findChildren<PElidedLabel *>(u"biggestIssueQuoteText"_s)) {
            QVERIFY(!quote->isElided());
            shown.append(quote->fullText());
        }
        QCOMPARE(shown.size(), 3);
        P_VERIFY_LAYOUT(m_window.get());
    }

    void aFailedThemeFallsBackToTheCategory_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("answers");
        QTest::addColumn<bool>("note");
        QTest::newRow("500") << 500 << 11 << true;
        QTest::newRow("422") << 422 << 1 << false;
    }

    void aFailedThemeFallsBackToTheCategory()
    {
        QFETCH(int, status);
        QFETCH(int, answers);
        QFETCH(bool, note);
        QVERIFY(!seed().isEmpty());
        for (int i = 0; i < answers; ++i)
            fake().scriptFunction(u"dashboard-issue-theme"_s, PScriptedReply::json(status, R"({"error":"x"})"));
        DashboardPage *page = showPage(1280);
        auto *card = page->findChild<BiggestIssueCard *>();
        QTRY_COMPARE(labelText(card, u"biggestIssueHeadline"_s), u"Recurring issue: Service"_s);
        QCOMPARE(visibleChild<QLabel>(card, u"biggestIssueErrorNote"_s) != nullptr, note);
    }

    void fewIssuesAskNothing()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        QVERIFY(!restaurantId.isEmpty());
        fake().insertRows(u"feedbacks"_s, {complaint(restaurantId, 0), complaint(restaurantId, 1)});
        DashboardPage *page = showPage(1280);
        auto *card = page->findChild<BiggestIssueCard *>();
        QTRY_COMPARE(labelText(card, u"biggestIssueHeadline"_s), u"Recurring issue: Service"_s);
        QVERIFY(!card->request());
        QCOMPARE(fake().requestCount("POST", u"/functions/v1/dashboard-issue-theme"_s), 0);
        QCOMPARE(visibleChild<QPushButton>(card, u"biggestIssueCta"_s)->text(), u"View 2 feedbacks"_s);
    }

    void aFailedReadShowsTheErrorAndTryAgainRecovers()
    {
        QVERIFY(!seed().isEmpty());
        refuseReads(u"feedbacks"_s);
        DashboardPage *page = showPage(1280);
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<PErrorState>(page, u"dashboardError"_s), 10000);
        auto *error = visibleChild<PErrorState>(page, u"dashboardError"_s);
        QCOMPARE(error->title(), u"Could not load the dashboard"_s);
        QCOMPARE(error->actionLabel(), u"Try Again"_s);
        fake().clearIntercepts();
        error->findChild<QPushButton *>()->click();
        QTRY_COMPARE(page->findChild<OverviewCard *>(u"dashboardTotalCard"_s)->value(), u"24"_s);
        QVERIFY(!visibleChild<PErrorState>(page, u"dashboardError"_s));
    }

    void aFailedRestaurantShowsItsPanelAndTryAgainRecovers()
    {
        QVERIFY(!seed().isEmpty());
        refuseReads(u"restaurants"_s);
        DashboardPage *page = showPage(800);
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<PErrorState>(page, u"dashboardRestaurantError"_s), 10000);
        auto *error = visibleChild<PErrorState>(page, u"dashboardRestaurantError"_s);
        QCOMPARE(error->title(), u"Could not load your restaurant"_s);
        QCOMPARE(error->actionLabel(), u"Try Again"_s);
        QVERIFY(!error->message().isEmpty());
        QVERIFY2(!error->message().contains(u"permission"_s, Qt::CaseInsensitive), qPrintable(error->message()));
        // Neither the app bar of the narrow layout nor the statistics' panel; nothing of the
        // statistics is asked without a restaurant.
        QVERIFY(!page->findChild<QWidget *>(u"brandedAppBar"_s)->isVisibleTo(page));
        QVERIFY(!visibleChild<PErrorState>(page, u"dashboardError"_s));
        QCOMPARE(readsBegun(), 0);

        fake().clearIntercepts();
        // The restaurant is read again only when asked to.
        QTest::qWait(quiet); // a fixed wait: the restaurant is not read again by itself
        QVERIFY(visibleChild<PErrorState>(page, u"dashboardRestaurantError"_s));
        error->findChild<QPushButton *>()->click();
        QTRY_COMPARE(page->findChild<OverviewCard *>(u"dashboardTotalCard"_s)->value(), u"24"_s);
        QTRY_VERIFY(visibleChild<QWidget>(page, u"dashboardContent"_s));
        QVERIFY(!visibleChild<PErrorState>(page, u"dashboardRestaurantError"_s));
        QVERIFY(page->findChild<QWidget *>(u"brandedAppBar"_s)->isVisibleTo(page));
    }

    void withoutARestaurantThePageIsEmptyAndAsksNothing()
    {
        QVERIFY(!m_backend->signInNewOwner(u"dashboard"_s).isEmpty());
        DashboardPage *page = showPage(800);
        QTRY_VERIFY(fake().requestCount("GET", u"/rest/v1/restaurants"_s) > 0);
        QTest::qWait(quiet); // a fixed wait: nothing is asked without a restaurant
        for (const QString &part : {u"dashboardLoading"_s, u"dashboardRestaurantError"_s, u"dashboardError"_s,
                                    u"dashboardContent"_s, u"brandedAppBar"_s})
            QVERIFY2(!visibleChild<QWidget>(page, part), qPrintable(part));
        QCOMPARE(readsBegun(), 0);
    }

    void trendAndRecentAreAskedOnceAndNotOnResize()
    {
        const QString restaurantId = seed();
        QVERIFY(!restaurantId.isEmpty());
        // The figures' answer waits: the trend and the recent list are asked without waiting for it
        // (the trend then comes with the figures' rows).
        fake().intercept("GET", u"/rest/v1/feedbacks"_s, [this](const PRecordedRequest &request) -> std::optional<PScriptedReply> {
            if (operationOf(request) != statsRead)
                return std::nullopt;
            PScriptedReply reply = fake().answer(request);
            reply.holdUntilReleased = true;
            return reply;
        });
        DashboardPage *page = showPageInSections(1280);
        QTRY_COMPARE(asked(statsRead, restaurantId), 1);
        QTRY_COMPARE(asked(trendRead, restaurantId), 1);
        QTRY_COMPARE(asked(recentRead, restaurantId), 1);
        QCOMPARE(fake().server().heldReplies(), 1);
        fake().clearIntercepts();
        fake().server().releaseHeld();
        QTRY_COMPARE(page->findChild<OverviewCard *>(u"dashboardTotalCard"_s)->value(), u"24"_s);
        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), 5);
        QTRY_VERIFY(page->findChild<RatingTrendSection *>()->chart()->isVisibleTo(page));
        auto *appBar = page->findChild<QWidget *>(u"brandedAppBar"_s);
        // Within each layout and across the breakpoint, both ways.
        for (int width : {1100, 1500, 960, 959, 700, 387, 800, 1280}) {
            m_window->resize(width, 900);
            QTRY_COMPARE(appBar->isVisibleTo(page), width < 960);
            m_window->repaint();
        }
        QTest::qWait(quiet); // a fixed wait: nothing more is asked
        QCOMPARE(asked(statsRead, restaurantId), 1);
        QCOMPARE(asked(trendRead, restaurantId), 1);
        QCOMPARE(asked(recentRead, restaurantId), 1);
        // The trend came with the figures' rows: the period was read once.
        QCOMPARE(backendReads(trendRead, restaurantId), 0);
    }

    void newFiguresAskForTrendAndRecentAgain_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<DashboardPeriod>("period");
        QTest::newRow("refresh button") << u"refresh"_s << DashboardPeriod::weekly;
        QTest::newRow("refresh gesture") << u"gesture"_s << DashboardPeriod::weekly;
        QTest::newRow("selected chip") << u"weekly"_s << DashboardPeriod::weekly;
        QTest::newRow("other chip") << u"monthly"_s << DashboardPeriod::monthly;
    }

    void newFiguresAskForTrendAndRecentAgain()
    {
        QFETCH(QString, action);
        QFETCH(DashboardPeriod, period);
        const QString restaurantId = seed();
        QVERIFY(!restaurantId.isEmpty());
        DashboardPage *page = showPageInSections(1280);
        waitForFigures(page, restaurantId, 5);

        if (action == u"refresh")
            page->findChild<QPushButton *>(u"dashboardRefreshButton"_s)->click();
        else if (action == u"gesture")
            P_AWAIT_DONE(page->refreshDashboard());
        else
            QTest::mouseClick(chip(page, action), Qt::LeftButton);
        QTRY_COMPARE(asked(statsRead, restaurantId), 2);
        QTRY_COMPARE(asked(trendRead, restaurantId, period), period == DashboardPeriod::weekly ? 2 : 1);
        QTRY_COMPARE(asked(recentRead, restaurantId), 2);
        QTRY_VERIFY(page->findChild<RatingTrendSection *>()->chart()->isVisibleTo(page));
        QTest::qWait(quiet); // a fixed wait: nothing more is asked
        QCOMPARE(asked(statsRead, restaurantId), 2);
        QCOMPARE(asked(trendRead, restaurantId, DashboardPeriod::weekly), period == DashboardPeriod::weekly ? 2 : 1);
        QCOMPARE(asked(trendRead, restaurantId), 2);
        QCOMPARE(asked(recentRead, restaurantId), 2);
        // The new trend came with the new figures.
        QCOMPARE(backendReads(trendRead, restaurantId), 0);
    }

    void returningToTheTabAsksAgain_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::newRow("same figures") << false;
        QTest::newRow("figures reloaded meanwhile") << true; // as after a feedback deleted elsewhere
    }

    void returningToTheTabAsksAgain()
    {
        QFETCH(bool, reload);
        const QString restaurantId = seed();
        QVERIFY(!restaurantId.isEmpty());
        DashboardPage *page = showPageInSections(1280);
        waitForFigures(page, restaurantId, 5);
        for (int visit = 2; visit <= 3; ++visit) {
            m_sections->setCurrentWidget(m_otherSection);
            if (reload)
                m_container->invalidate(dashboardNotifierProvider);
            QTest::qWait(quiet); // a fixed wait: nothing is asked out of sight
            QCOMPARE(asked(trendRead, restaurantId), visit - 1);
            QCOMPARE(asked(recentRead, restaurantId), visit - 1);
            m_sections->setCurrentWidget(page);
            // The figures are asked again too, whether or not they were reloaded meanwhile.
            QTRY_COMPARE(asked(statsRead, restaurantId), visit);
            QTRY_COMPARE(asked(trendRead, restaurantId), visit);
            QTRY_COMPARE(asked(recentRead, restaurantId), visit);
            QTest::qWait(quiet); // a fixed wait: nothing more is asked
            QCOMPARE(asked(trendRead, restaurantId), visit);
            QCOMPARE(asked(recentRead, restaurantId), visit);
        }
        QCOMPARE(asked(statsRead, restaurantId), 3);
        QCOMPARE(page->findChild<OverviewCard *>(u"dashboardTotalCard"_s)->value(), u"24"_s);
        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), 5);
    }

    // A guest posts while the owner is in another section: back on the dashboard, the figures, the
    // average, the categories, the trend and the newest feedback all count the new row.
    void aPostWhileAwayReachesEverySectionOnReturn()
    {
        const QString restaurantId = seed();
        QVERIFY(!restaurantId.isEmpty());
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fake().insertRow(u"restaurant_tables"_s,
                         {{u"restaurant_id"_s, restaurantId}, {u"label"_s, u"Terrace 1"_s}, {u"qr_code_token"_s, token}});
        DashboardPage *page = showPageInSections(1280);
        auto *total = page->findChild<OverviewCard *>(u"dashboardTotalCard"_s);
        auto *average = page->findChild<OverviewCard *>(u"dashboardAverageCard"_s);
        auto *chart = page->findChild<RatingTrendSection *>()->chart();
        QTRY_COMPARE(total->value(), u"24"_s);
        QTRY_COMPARE(trendCount(chart), 24);
        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), 5);
        const QList<double> categoriesBefore = categoryScores(page);
        QVERIFY(!categoriesBefore.isEmpty());

        m_sections->setCurrentWidget(m_otherSection);
        const QString comment = u"The soup was cold and the waiter was rude."_s;
        QJsonObject analysed = analysis(u"food"_s, u"negative"_s, 0.7, comment);
        QJsonObject categories = analysed.value(u"categories"_s).toObject();
        categories.insert(u"service"_s, analysis(u"service"_s, u"negative"_s, 0.7, comment)
                                            .value(u"categories"_s).toObject().value(u"service"_s));
        analysed.insert(u"categories"_s, categories);
        QVERIFY(!fake().guestFeedback(token, 1, comment, analysed).isEmpty());
        QTest::qWait(quiet); // a fixed wait: nothing is read out of sight
        QCOMPARE(total->value(), u"24"_s); // out of sight, nothing is read

        m_sections->setCurrentWidget(page);
        QTRY_COMPARE(total->value(), u"25"_s);
        QCOMPARE(average->value(), u"4.0"_s); // (100 + 1) / 25
        QVERIFY(categoryScores(page) != categoriesBefore);
        QTRY_COMPARE(trendCount(chart), 25);
        QTRY_VERIFY(recentText(page, 0).contains(u"The soup was cold"_s));
        QCOMPARE(total->value(), u"25"_s);
    }

    // A refresh that replaces the recent rows while one of them has the keyboard focus leaves the
    // focus on their section, never on another control of the page or the window (the sidebar).
    void replacedRecentRowsKeepTheFocusOnThePage()
    {
        const QString restaurantId = seed();
        QVERIFY(!restaurantId.isEmpty());
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        fake().insertRow(u"restaurant_tables"_s,
                         {{u"restaurant_id"_s, restaurantId}, {u"label"_s, u"Terrace 1"_s}, {u"qr_code_token"_s, token}});
        makeContainer();
        m_window = std::make_unique<QWidget>();
        auto *sidebar = new QPushButton(u"Dashboard"_s, m_window.get());
        auto *page = new DashboardPage(*m_container, m_navigation, m_window.get());
        auto *row = new QHBoxLayout(m_window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(sidebar, 0, Qt::AlignTop);
        row->addWidget(page, 1);
        m_window->resize(1280, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        waitForFigures(page, restaurantId, 5);
        QWidget *recent = page->findChildren<QWidget *>(u"dashboardRecentRow"_s).first();
        recent->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), recent);

        const QString comment = u"The soup was cold."_s;
        QVERIFY(!fake().guestFeedback(token, 1, comment, analysis(u"food"_s, u"negative"_s, 0.7, comment)).isEmpty());
        page->findChild<QAbstractButton *>(u"dashboardRefreshButton"_s)->click();
        QTRY_VERIFY(recentText(page, 0).contains(comment));
        // On the section that holds the new rows: not on another control (Space there would act).
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        const QWidget *newRow = page->findChildren<QWidget *>(u"dashboardRecentRow"_s).first();
        QVERIFY2(focus->isAncestorOf(newRow), qPrintable(focus->objectName()));
    }

    void aNewRestaurantAsksForItsOwn_data()
    {
        QTest::addColumn<bool>("away");
        QTest::newRow("on the page") << false;
        QTest::newRow("picked in another section") << true;
    }

    void aNewRestaurantAsksForItsOwn()
    {
        QFETCH(bool, away);
        const QString first = seed();
        QVERIFY(!first.isEmpty());
        const QString second = fake().insertRestaurant(*m_backend->currentUserId(), u"Borealis"_s).value(u"id"_s).toString();
        fake().insertRow(u"feedbacks"_s, row(second, 3, std::chrono::hours(2)));
        DashboardPage *page = showPageInSections(1280);
        auto *total = page->findChild<OverviewCard *>(u"dashboardTotalCard"_s);
        waitForFigures(page, first, 5);

        if (away)
            m_sections->setCurrentWidget(m_otherSection);
        P_AWAIT_DONE(m_container->notifier(selectedRestaurantIdProvider).select(second));
        if (away) {
            QTest::qWait(quiet); // a fixed wait: nothing is asked out of sight
            m_sections->setCurrentWidget(page);
        }
        QTRY_COMPARE(total->value(), u"1"_s);
        QTRY_COMPARE(asked(trendRead, second), 1);
        QTRY_COMPARE(asked(recentRead, second), 1);
        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), 1);
        QTest::qWait(quiet); // a fixed wait: nothing more is asked
        QCOMPARE(asked(statsRead, second), 1);
        QCOMPARE(asked(trendRead, second), 1);
        QCOMPARE(asked(recentRead, second), 1);
        QCOMPARE(asked(trendRead, first), 1);
        QCOMPARE(asked(recentRead, first), 1);
    }

    void categoriesSwitchBetweenViews()
    {
        QVERIFY(!seed().isEmpty());
        DashboardPage *page = showPage(1280);
        auto *categories = page->findChild<CategoryOverviewCard *>();
        QTRY_VERIFY(!categories->rows().isEmpty());
        const qsizetype expanded = categories->rows().size();
        QVERIFY(labelText(categories, u"dashboardBreakdownDetail"_s).contains(u"extra AI signals"_s));
        categories->findChild<QAbstractButton *>(u"dashboardCategoryViewSwitch"_s)->click();
        QTRY_COMPARE(m_container->read(dashboardCategoryViewModeProvider), DashboardCategoryViewMode::direct);
        QTRY_VERIFY(labelText(categories, u"dashboardBreakdownDetail"_s).contains(u"of direct selections"_s));
        QVERIFY(categories->rows().size() <= expanded);
    }

    // A screen reader finds the view switch as a check box named "Expanded" (checked for the
    // expanded view) and each recent feedback as a button named by its rating, comment and date,
    // which its press action opens.
    void screenReaderFindsTheSwitchAndTheRecentFeedback()
    {
        QVERIFY(!seed().isEmpty());
        DashboardPage *page = showPage(1280);
        auto *categories = page->findChild<CategoryOverviewCard *>();
        QTRY_VERIFY(!categories->rows().isEmpty());
        QAccessibleInterface *toggle =
            QAccessible::queryAccessibleInterface(categories->findChild<QAbstractButton *>(u"dashboardCategoryViewSwitch"_s));
        QCOMPARE(toggle->role(), QAccessible::CheckBox);
        QCOMPARE(toggle->text(QAccessible::Name), u"Expanded"_s);
        QVERIFY(toggle->state().checked);
        toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_COMPARE(m_container->read(dashboardCategoryViewModeProvider), DashboardCategoryViewMode::direct);
        QTRY_VERIFY(!toggle->state().checked);

        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), 5);
        QWidget *first = page->findChildren<QWidget *>(u"dashboardRecentRow"_s).first();
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(first);
        QCOMPARE(row->role(), QAccessible::Button);
        const QString name = row->text(QAccessible::Name);
        QVERIFY2(QRegularExpression(u"^[1-5] / 5, .+, [0-9]{1,2}/[0-9]{1,2}/[0-9]{4}$"_s).match(name).hasMatch(), qPrintable(name));
        QVERIFY(row->state().focusable);
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(m_navigation.calls, QStringList{u"go:/feedback?id="_s + first->property("feedbackId").toString()});
    }

    // A screen reader finds the period chips as radio buttons in a group named as the feed's period
    // section, in the page's language; the guests' words (the quotes, the recent comments, the
    // headline) as they are said: no isolating marks in a name, no markup in a description.
    void screenReaderHearsThePeriodGroupAndPlainWords()
    {
        QVERIFY(!seed().isEmpty());
        DashboardPage *page = showPage(1280);
        auto *group = page->findChild<PChoiceGroup *>();
        QVERIFY(group);
        QTRY_VERIFY(group->chosen());
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(group);
        QCOMPARE(read->text(QAccessible::Name), u"Period"_s);
        QAccessibleInterface *chosen = QAccessible::queryAccessibleInterface(group->chosen());
        QCOMPARE(chosen->role(), QAccessible::RadioButton);
        QCOMPARE(chosen->parent()->object(), group);

        auto *card = page->findChild<BiggestIssueCard *>();
        QTRY_COMPARE(card->findChildren<QWidget *>(u"biggestIssueQuote"_s).size(), 3);
        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), 5);
        const auto spoken = [](const QString &text) {
            return !text.contains(QChar(0x2068)) && !text.contains(QChar(0x2069)) && !text.contains(u"<p>"_s)
                   && !text.contains(u"<br>"_s);
        };
        QList<PElidedLabel *> words = card->findChildren<PElidedLabel *>(u"biggestIssueQuoteText"_s);
        words += page->findChildren<PElidedLabel *>(u"dashboardRecentComment"_s);
        QCOMPARE(words.size(), 8);
        for (PElidedLabel *label : std::as_const(words)) {
            QAccessibleInterface *text = QAccessible::queryAccessibleInterface(label);
            const QString name = text->text(QAccessible::Name);
            QVERIFY2(spoken(name) && name == name.simplified() && !name.isEmpty(), qPrintable(name));
            QVERIFY2(spoken(text->text(QAccessible::Description)), qPrintable(text->text(QAccessible::Description)));
            QCOMPARE(name, POutsideText::spoken(label->fullText()));
        }
        // A recent comment's tool tip shows the whole comment; a screen reader hears it as said.
        PElidedLabel *comment = page->findChildren<PElidedLabel *>(u"dashboardRecentComment"_s).first();
        QVERIFY(comment->toolTip().startsWith(u"<p>"_s));
        QCOMPARE(QAccessible::queryAccessibleInterface(comment)->text(QAccessible::Description),
                 POutsideText::spoken(comment->fullText()));

        const auto english = qScopeGuard([] { PLocalizationScope::setLocale(PLocale::fromTag(u"en-US")); });
        PLocalizationScope::setLocale(PLocale::fromTag(u"de-DE"));
        QTRY_COMPARE(read->text(QAccessible::Name), u"Zeitraum"_s);
    }

    void layoutFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("960") << 960 << true << false;
        QTest::newRow("959") << 959 << false << true;
        QTest::newRow("340 available") << 388 << false << true;
        QTest::newRow("339 available") << 387 << false << false;
    }

    void layoutFollowsTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(bool, sideBySide);
        QVERIFY(!seed().isEmpty());
        DashboardPage *page = showPage(width);
        auto *total = page->findChild<OverviewCard *>(u"dashboardTotalCard"_s);
        auto *average = page->findChild<OverviewCard *>(u"dashboardAverageCard"_s);
        QTRY_COMPARE(total->value(), u"24"_s);
        QTRY_VERIFY(PTestWindow::settled(m_window.get())); // the layouts follow the figures
        QCOMPARE(page->findChild<QWidget *>(u"brandedAppBar"_s)->isVisibleTo(page), !wide);
        QCOMPARE(page->findChild<QLabel *>(u"dashboardOverviewTitle"_s)->isVisibleTo(page), wide);
        if (!wide)
            QCOMPARE(total->mapTo(page, QPoint()).y() == average->mapTo(page, QPoint()).y(), sideBySide);
        else // stacked beside the biggest issue
            QVERIFY(total->mapTo(page, QPoint()).x() > page->findChild<BiggestIssueCard *>()->mapTo(page, QPoint()).x());
    }

    // The page as a person sees it, written to <build>/screenshots/dashboard/ for the eye.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        for (int width : {1280, 800})
            for (bool dark : {false, true})
                for (const QString &language : {u"en-US"_s, u"de-DE"_s})
                    QTest::newRow(qPrintable(u"%1-%2-%3"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s, language)))
                        << width << dark << language;
    }

    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        QVERIFY(!seed().isEmpty());
        PDesign design;
        design.initialize(m_log.logger);
        design.apply(dark);
        PLocalizationScope::setLocale(PLocale::fromTag(language));
        DashboardPage *page = showPage(width, 1900);
        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), 5);
        QTRY_VERIFY(page->findChild<RatingTrendSection *>()->chart()->isVisibleTo(page));
        QTRY_VERIFY(visibleChild<QLabel>(page, u"biggestIssueHeadline"_s));
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));
        QDir().mkpath(PBuildPaths::buildDirectory() + u"/screenshots/dashboard"_s);
        const QString name = u"%1-%2-%3"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s, language);
        QVERIFY(m_window->grab().save(PBuildPaths::buildDirectory() + u"/screenshots/dashboard/page-"_s + name + u".png"_s));
        P_VERIFY_LAYOUT(m_window.get());
        design.apply(false);
    }

private:
    // The feedbacks the trend's points count.
    static int trendCount(const RatingTrendChart *chart)
    {
        int count = 0;
        for (const RatingTrendPoint &point : chart->points())
            count += int(point.count);
        return count;
    }

    // The percentages of the category rows shown.
    static QList<double> categoryScores(const QWidget *page)
    {
        QList<double> scores;
        for (const BreakdownRow *row : page->findChildren<BreakdownRow *>(u"dashboardBreakdownRow"_s)) {
            if (row->isVisibleTo(page))
                scores.append(row->percentage());
        }
        return scores;
    }

    // The texts of the recent row at `index`, joined.
    static QString recentText(const QWidget *page, int index)
    {
        QList<QWidget *> rows = page->findChildren<QWidget *>(u"dashboardRecentRow"_s);
        rows.removeIf([page](const QWidget *row) { return !row->isVisibleTo(page); });
        if (index >= rows.size())
            return {};
        QStringList texts;
        for (const QLabel *label : rows.at(index)->findChildren<QLabel *>())
            texts.append(label->text());
        return texts.join(u'|');
    }

    // A new owner with a restaurant: 20 ratings in the last week (sum 88), four service complaints,
    // two older rows within 30 days. The restaurant's id.
    QString seed()
    {
        const QString restaurantId = newOwnerWithRestaurant();
        if (restaurantId.isEmpty())
            return {};
        QJsonArray rows;
        const QStringList comments{u"Wonderful pasta and a friendly team."_s, u"Great wine list, cosy room."_s,
                                   u"Pizza was cold, but the staff fixed it quickly."_s, u"Ein toller Abend, sehr gutes Essen!"_s,
                                   u"Отличная кухня и приятная атмосфера."_s};
        for (int i = 0; i < 20; ++i) {
            QJsonObject extra;
            if (i % 4 != 3) {
                const QString comment = comments.at(i % comments.size());
                extra.insert(u"comment"_s, comment);
                const QString category = QStringList{u"food"_s, u"drinks"_s, u"atmosphere"_s, u"value"_s}.at(i % 4);
                extra.insert(u"tags"_s, QJsonArray{category});
                extra.insert(u"ai_analysis"_s, analysis(category, i % 5 == 2 ? u"mixed"_s : u"positive"_s, 0.8, comment));
            }
            rows.append(row(restaurantId, i < 12 ? 5 : 4, std::chrono::hours(5 + 7 * i), extra));
        }
        for (int i = 0; i < 4; ++i)
            rows.append(complaint(restaurantId, i));
        rows.append(row(restaurantId, 1, std::chrono::hours(24 * 12)));
        rows.append(row(restaurantId, 3, std::chrono::hours(24 * 20)));
        fake().insertRows(u"feedbacks"_s, rows);
        return restaurantId;
    }

    // A new owner, signed in, with one restaurant; its id.
    QString newOwnerWithRestaurant()
    {
        const QString ownerId = m_backend->signInNewOwner(u"dashboard"_s);
        if (ownerId.isEmpty())
            return {};
        return fake().insertRestaurant(ownerId, u"Aurora"_s).value(u"id"_s).toString();
    }

    PFakeBackend &fake() { return m_backend->fake(); }

    // Reads of a table are refused from now on, as by a backend that withdrew the right.
    void refuseReads(const QString &table)
    {
        fake().intercept("GET", u"/rest/v1/"_s + table, [table](const PRecordedRequest &) {
            return std::optional(PFakeBackend::restError(403, u"42501"_s, u"permission denied for table "_s + table));
        });
    }

    // Which read of the dashboard repository a request to the feedback table is: the statistics
    // (every column, counted), the trend (ratings and times, counted) or the recent list (five rows).
    static QString operationOf(const PRecordedRequest &request)
    {
        if (request.query.queryItemValue(u"limit"_s) == u"5"_s)
            return recentRead;
        return request.query.queryItemValue(u"select"_s, QUrl::FullyDecoded).contains(u"tags"_s) ? statsRead : trendRead;
    }

    // The period a read asks for, by the first instant it asks from.
    static DashboardPeriod periodOf(const PRecordedRequest &request)
    {
        const QString from = request.query.queryItemValue(u"created_at"_s, QUrl::FullyDecoded);
        const std::optional<PUtcTimestamp> start = PUtcTimestamp::parse(from.mid(from.indexOf(u'.') + 1));
        if (!from.startsWith(u"gte."_s) || !start)
            return DashboardPeriod::allTime;
        const auto span = std::chrono::duration_cast<std::chrono::hours>(PUtcTimestamp::now() - *start);
        return span <= 25h ? DashboardPeriod::daily : span <= 24h * 7 + 1h ? DashboardPeriod::weekly : DashboardPeriod::monthly;
    }

    // What the page asked of the dashboard repository, by operation, restaurant and, when given,
    // period: the trends it asked for, and the reads of the figures and the recent rows the backend
    // received (the first page of each; later pages continue after the page before).
    int asked(const QString &operation, const QString &restaurantId, std::optional<DashboardPeriod> period = std::nullopt)
    {
        if (operation == trendRead) {
            return int(std::count_if(m_trendAsks.cbegin(), m_trendAsks.cend(), [&](const DashboardTrendRequest &request) {
                return request.restaurantId == restaurantId && (!period || request.period == *period);
            }));
        }
        return backendReads(operation, restaurantId, period);
    }

    // Reads of the dashboard repository the backend received, by operation, restaurant and, when
    // given, period (the first page of each).
    int backendReads(const QString &operation, const QString &restaurantId, std::optional<DashboardPeriod> period = std::nullopt)
    {
        int count = 0;
        for (const PRecordedRequest &request : fake().requests("GET", u"/rest/v1/feedbacks"_s)) {
            if (request.query.hasQueryItem(u"or"_s) || operationOf(request) != operation
                || request.query.queryItemValue(u"restaurant_id"_s) != u"eq."_s + restaurantId)
                continue;
            if (!period || periodOf(request) == *period)
                ++count;
        }
        return count;
    }

    // Reads of the feedback table begun in this test, of any operation and restaurant.
    int readsBegun() { return fake().requestCount("GET", u"/rest/v1/feedbacks"_s); }

    // The figures, the trend and the recent rows of the restaurant were asked once and are shown.
    void waitForFigures(DashboardPage *page, const QString &restaurantId, int recentRows)
    {
        QTRY_COMPARE(asked(statsRead, restaurantId), 1);
        QTRY_COMPARE(asked(trendRead, restaurantId), 1);
        QTRY_COMPARE(asked(recentRead, restaurantId), 1);
        QTRY_COMPARE(page->findChildren<QWidget *>(u"dashboardRecentRow"_s).size(), recentRows);
        QTRY_VERIFY(page->findChild<RatingTrendSection *>()->chart()->isVisibleTo(page));
    }

    // The trend of a request, read by the repository; the page's asks are counted.
    static QCoro::Task<QList<RatingTrendPoint>> readTrend(std::shared_ptr<PDashboardRepository> repository,
                                                          DashboardTrendRequest request)
    {
        auto reading = repository->getRatingTrend(request.restaurantId, request.period);
        co_return co_await std::move(reading);
    }

    void makeContainer()
    {
        m_trendAsks.clear();
        PTestContainerOptions options{.supabase = m_backend->supabase(), .authState = PAuthState::authenticated};
        options.overrides.push_back(dashboardRatingTrendProvider.overrideWith([this](Ref &ref, const DashboardTrendRequest &request) {
            m_trendAsks.append(request);
            return readTrend(ref.read(dashboardRepositoryProvider), request);
        }));
        m_container = std::make_unique<PTestContainer>(std::move(options), &m_log);
    }

    DashboardPage *showPage(int width, int height = 900)
    {
        makeContainer();
        m_window = std::make_unique<QWidget>();
        auto *page = new DashboardPage(*m_container, m_navigation, m_window.get());
        show(page, width, height);
        return page;
    }

    // The page as the shell holds it: one section of a stack, beside another section.
    DashboardPage *showPageInSections(int width)
    {
        makeContainer();
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_sections = new QStackedWidget(m_window.get());
        layout->addWidget(m_sections);
        auto *page = new DashboardPage(*m_container, m_navigation, m_sections);
        m_sections->addWidget(page);
        m_otherSection = new QWidget(m_sections);
        m_sections->addWidget(m_otherSection);
        m_sections->setCurrentWidget(page);
        m_window->resize(width, 900);
        m_window->show();
        return page;
    }

    void show(QWidget *page, int width, int height = 900)
    {
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        PTestWindow::limitMinimum(m_window.get(), width, height);
        m_window->resize(width, height);
        m_window->show();
    }

    PTestLog m_log;
    std::optional<PTestBackend> m_backend;
    PRecordingNavigation m_navigation;
    std::unique_ptr<PTestContainer> m_container;
    QList<DashboardTrendRequest> m_trendAsks;
    std::unique_ptr<QWidget> m_window;
    QPointer<QStackedWidget> m_sections;
    QPointer<QWidget> m_otherSection;
};

P_TEST_MAIN(TestDashboardPage)
#include "test_dashboard_page.moc"
