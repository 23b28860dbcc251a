/*
 * Drives the real router through RouterHarness to check which page each location shows, how query
 * strings become page state, when a shown page is kept or replaced as links and widths change, and
 * how a page pushed for a result hands it back. Each test builds a harness from an auth state, an
 * optional restaurant and, where it matters, a window width, then calls go() and reads location()
 * and page(). After a resize, push, pop or auth change, settle() runs before any check, so the
 * checks see the state after the router and widgets have reacted. In these rows the wide layout
 * begins at 960.
 */
#include "router_test_support.h"

#include "app/features/app/ui/shell_page.h"
#include "app/features/authentication/ui/email_verification_page.h"
#include "app/features/authentication/ui/login_page.h"
#include "app/features/authentication/ui/password_reset_page.h"
#include "app/features/settings/ui/account/verify_email_change_page.h"
#include "app/features/feedback/ui/feedback_detail_page.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/insights/ui/ai_insights_page.h"
#include "app/features/insights/ui/summary_detail_page.h"
#include "app/features/onboarding/ui/onboarding_page.h"

#include "support/test_main.h"
#include "support/test_wait.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

using namespace PRouterTest;

// FeedbackFeedLink is used as a QTest data column, which needs it registered as a metatype.
Q_DECLARE_METATYPE(FeedbackFeedLink)

class TestRouterRoutes : public QObject
{
    Q_OBJECT

private slots:
    // No go() call is made, so the /login here comes from the redirect that runs when the harness
    // starts.
    void coldStartSignedOutStaysOnLogin()
    {
        RouterHarness harness(PAuthState::unauthenticated, std::nullopt);
        QCOMPARE(harness.location(), QStringLiteral("/login"));
        QVERIFY(qobject_cast<PLoginPage *>(harness.page()));
    }

    void signedOutUserIsSentToLogin()
    {
        RouterHarness harness(PAuthState::unauthenticated, std::nullopt);
        harness.go(QStringLiteral("/settings"));
        QCOMPARE(harness.location(), QStringLiteral("/login"));
    }

    // %2B and %40 in the query decode to "+" and "@"; the page must receive the decoded address,
    // not the raw query text.
    void verifyEmailGetsTheDecodedAddress()
    {
        RouterHarness harness(PAuthState::unauthenticated, std::nullopt);
        harness.go(QStringLiteral("/verify-email?email=owner%2Btest%40example.com"));
        auto *page = qobject_cast<PEmailVerificationPage *>(harness.page());
        QVERIFY(page);
        QCOMPARE(page->email(), std::optional<QString>(QStringLiteral("owner+test@example.com")));
    }

    // Both routes show the same page class, and only mode() tells the request page from the update
    // page.
    void passwordResetPagesKeepTheirModes()
    {
        RouterHarness harness(PAuthState::unauthenticated, std::nullopt);
        harness.go(QStringLiteral("/password-reset"));
        auto *request = qobject_cast<PPasswordResetPage *>(harness.page());
        QVERIFY(request);
        QCOMPARE(request->mode(), PPasswordResetMode::request);
        harness.go(QStringLiteral("/password-reset/update?type=recovery&token_hash=abc"));
        auto *update = qobject_cast<PPasswordResetPage *>(harness.page());
        QVERIFY(update);
        QCOMPARE(update->mode(), PPasswordResetMode::update);
        // The update page stands alone: nothing to go back to inside the router.
        QVERIFY(!harness.declarative().canPop());
    }

    // The redirect also runs on later links: /qr-codes needs a restaurant and is sent back to
    // /onboarding.
    void signedInWithoutRestaurantGoesToOnboarding()
    {
        RouterHarness harness(PAuthState::authenticated, std::nullopt);
        QCOMPARE(harness.location(), QStringLiteral("/onboarding"));
        QVERIFY(qobject_cast<OnboardingPage *>(harness.page()));
        harness.go(QStringLiteral("/qr-codes"));
        QCOMPARE(harness.location(), QStringLiteral("/onboarding"));
    }

    // page() returns the page inside the shell, so the shell itself is found among the window's
    // children.
    void signedInWithRestaurantLandsInTheShell()
    {
        RouterHarness harness(PAuthState::authenticated, restaurant(QStringLiteral("r-1"), QStringLiteral("Trattoria")));
        QCOMPARE(harness.location(), QStringLiteral("/"));
        QVERIFY(harness.window.findChild<ShellPage *>());
    }

    // Unknown polarity and period values become "all", while an unknown category, including
    // "Drinks" with a capital letter, leaves the category unset; "issues" maps to issueEvidence,
    // "neutral" to neutralOnly, "24h" to last24h and "30d" to last30Days.
    void feedbackQueryBecomesFilters_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<FeedbackFeedLink>("expected");
        QTest::newRow("no query") << "/feedback" << FeedbackFeedLink{};
        QTest::newRow("unknown values") << "/feedback?polarity=mixed&period=1y"
                                        << FeedbackFeedLink{.polarity = FeedbackPolarityFilter::all,
                                                            .period = FeedbackPeriodFilter::all};
        QTest::newRow("category drinks") << "/feedback?category=drinks"
                                         << FeedbackFeedLink{.category = FeedbackCategory::drinks};
        QTest::newRow("unknown category") << "/feedback?category=Drinks" << FeedbackFeedLink{};
        QTest::newRow("everything") << "/feedback?id=f-9&category=value&polarity=issues&period=24h"
                                    << FeedbackFeedLink{QStringLiteral("f-9"), FeedbackCategory::value,
                                                        FeedbackPolarityFilter::issueEvidence,
                                                        FeedbackPeriodFilter::last24h};
        QTest::newRow("each polarity and period") << "/feedback?polarity=neutral&period=30d"
                                                  << FeedbackFeedLink{.polarity = FeedbackPolarityFilter::neutralOnly,
                                                                      .period = FeedbackPeriodFilter::last30Days};
    }

    void feedbackQueryBecomesFilters()
    {
        QFETCH(QString, location);
        QFETCH(FeedbackFeedLink, expected);
        RouterHarness harness(PAuthState::authenticated, restaurant(QStringLiteral("r-1"), QStringLiteral("Trattoria")));
        harness.go(location);
        auto *feed = qobject_cast<FeedbackFeedPage *>(harness.page());
        QVERIFY(feed);
        QVERIFY(feed->link() == expected);
    }

    // A link that only changes the query keeps the same FeedbackFeedPage instance and updates its
    // link(), rather than building a new page.
    void aNewQueryReachesTheSameFeedPage()
    {
        RouterHarness harness(PAuthState::authenticated, restaurant(QStringLiteral("r-1"), QStringLiteral("Trattoria")));
        harness.go(QStringLiteral("/feedback?period=7d"));
        auto *feed = qobject_cast<FeedbackFeedPage *>(harness.page());
        QVERIFY(feed);
        harness.go(QStringLiteral("/feedback?period=24h"));
        QCOMPARE(harness.page(), feed);
        QCOMPARE(feed->link().period, std::optional(FeedbackPeriodFilter::last24h));
    }

    // At 960 and wider a feedback detail link stays on the feed page with that item selected; at
    // 959 it opens FeedbackDetailPage; summaries split the same way between AIInsightsPage and
    // SummaryDetailPage.
    void detailRoutesDependOnTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("pageClass");
        QTest::newRow("feedback wide") << 1200 << "/feedback/f-1" << "FeedbackFeedPage";
        QTest::newRow("feedback at 960") << 960 << "/feedback/f-1" << "FeedbackFeedPage";
        QTest::newRow("feedback at 959") << 959 << "/feedback/f-1" << "FeedbackDetailPage";
        QTest::newRow("summary wide") << 1200 << "/insights/s-1" << "AIInsightsPage";
        QTest::newRow("summary narrow") << 800 << "/insights/s-1" << "SummaryDetailPage";
    }

    void detailRoutesDependOnTheWidth()
    {
        QFETCH(int, width);
        QFETCH(QString, location);
        QFETCH(QString, pageClass);
        RouterHarness harness(PAuthState::authenticated, restaurant(QStringLiteral("r-1"), QStringLiteral("Trattoria")),
                              width);
        harness.go(location);
        QWidget *page = harness.page();
        QVERIFY(page);
        // The name comes from the page's meta-object, so it is the most derived class that
        // declares Q_OBJECT.
        QCOMPARE(QString::fromLatin1(page->metaObject()->className()), pageClass);
        if (auto *feed = qobject_cast<FeedbackFeedPage *>(page)) {
            QCOMPARE(feed->link().selectedFeedbackId, std::optional<QString>(QStringLiteral("f-1")));
            // A detail link selects the item and sets none of the filters.
            QVERIFY(!feed->link().category && !feed->link().polarity && !feed->link().period);
        } else if (auto *detail = qobject_cast<FeedbackDetailPage *>(page)) {
            QCOMPARE(detail->feedbackId(), QStringLiteral("f-1"));
        } else if (auto *insights = qobject_cast<AIInsightsPage *>(page)) {
            QCOMPARE(insights->selectedSummaryId(), std::optional<QString>(QStringLiteral("s-1")));
        } else if (auto *summary = qobject_cast<SummaryDetailPage *>(page)) {
            QCOMPARE(summary->summaryId(), QStringLiteral("s-1"));
        }
    }

    // A link to another feedback or summary reaches the page on screen, at either width.
    void detailLinksReachTheKeptPage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("section");
        QTest::newRow("feedback wide") << 1200 << "feedback";
        QTest::newRow("feedback narrow") << 800 << "feedback";
        QTest::newRow("insights wide") << 1200 << "insights";
        QTest::newRow("insights narrow") << 800 << "insights";
    }

    // Three links in one section must all reach the first page shown; "a%2Fb" decodes to the
    // single id "a/b", so an encoded slash stays inside one id instead of adding a path level.
    void detailLinksReachTheKeptPage()
    {
        QFETCH(int, width);
        QFETCH(QString, section);
        RouterHarness harness(PAuthState::authenticated, restaurant(QStringLiteral("r-1"), QStringLiteral("Trattoria")),
                              width);
        harness.go(QStringLiteral("/%1/1").arg(section));
        // A QPointer becomes null if the page is deleted, so a destroyed page fails the
        // comparisons instead of leaving a dangling pointer.
        QPointer<QWidget> page = harness.page();
        QVERIFY(page);
        harness.go(QStringLiteral("/%1/2").arg(section));
        QCOMPARE(harness.page(), page.data());
        QCOMPARE(selectedId(page), QStringLiteral("2"));
        harness.go(QStringLiteral("/%1/a%2Fb").arg(section));
        QCOMPARE(harness.page(), page.data());
        QCOMPARE(selectedId(page), QStringLiteral("a/b"));
    }

    // Crossing the breakpoint keeps the page on screen; the next link is shown by the page for
    // the width of then.
    void crossingTheBreakpointKeepsTheShownPage()
    {
        RouterHarness harness(PAuthState::authenticated, restaurant(QStringLiteral("r-1"), QStringLiteral("Trattoria")),
                              1200);
        harness.go(QStringLiteral("/feedback/f-1"));
        QPointer<FeedbackFeedPage> feed = qobject_cast<FeedbackFeedPage *>(harness.page());
        QVERIFY(feed);
        // Going from 1200 to 800 crosses the 960 breakpoint, yet the feed page stays on screen
        // until the next link arrives.
        harness.window.resize(800, 800);
        harness.settle();
        QCOMPARE(harness.page(), feed.data());
        harness.go(QStringLiteral("/feedback/f-2"));
        auto *detail = qobject_cast<FeedbackDetailPage *>(harness.page());
        QVERIFY(detail);
        QCOMPARE(detail->feedbackId(), QStringLiteral("f-2"));
        // Once the narrow detail page is on screen, the next detail link reuses it and only
        // changes its id.
        harness.go(QStringLiteral("/feedback/f-3"));
        QCOMPARE(harness.page(), detail);
        QCOMPARE(detail->feedbackId(), QStringLiteral("f-3"));
    }

    // The hero panel comes and goes with the width; what was typed stays.
    void typedTextSurvivesTheBreakpoint()
    {
        // Starting at 1000 and moving to 900 and back crosses 960 both ways while the login page
        // stays the same widget.
        RouterHarness harness(PAuthState::unauthenticated, std::nullopt, 1000);
        QPointer<QWidget> login = harness.page();
        QVERIFY(qobject_cast<PLoginPage *>(login));
        // The field is found by its object name, so renaming it in the login page breaks this
        // lookup.
        auto *email = login->findChild<QLineEdit *>(QStringLiteral("loginEmailField"));
        QVERIFY(email);
        QTest::keyClicks(email, QStringLiteral("owner@example.com"));
        for (const int width : {900, 1000}) {
            harness.window.resize(width, 800);
            harness.settle();
            QCOMPARE(harness.page(), login.data());
            QCOMPARE(email->text(), QStringLiteral("owner@example.com"));
        }
    }

    // A top-level page pushed from inside the shell covers the whole window and hands its result
    // back; the shell shows again as it was.
    void pageAboveTheShellReturnsItsResult()
    {
        RouterHarness harness(PAuthState::authenticated, restaurant(QStringLiteral("r-1"), QStringLiteral("Trattoria")));
        harness.go(QStringLiteral("/feedback?period=7d"));
        QPointer<ShellPage> shell = harness.window.findChild<ShellPage *>();
        QPointer<FeedbackFeedPage> feed = qobject_cast<FeedbackFeedPage *>(harness.page());
        QVERIFY(shell && feed);

        // pushForResult returns a task that finishes when the pushed page is popped or replaced;
        // the page must be a direct child of the declarative view, so it covers the shell instead
        // of sitting inside it.
        auto task = harness.router().pushForResult(QStringLiteral("/email-change?token=t-1"));
        harness.settle();
        auto *change = qobject_cast<PVerifyEmailChangePage *>(harness.page());
        QVERIFY(change);
        QCOMPARE(change->parentWidget(), harness.declarative().view());
        QVERIFY(change->isVisible());
        QVERIFY(!shell->isVisible());
        QVERIFY(!feed->isVisible());
        // The hidden shell keeps the Feedback tab selected while it is covered.
        QCOMPARE(shell->selectedIndex(), 1);

        harness.router().pop(QVariant(QStringLiteral("changed")));
        harness.settle();
        // The task resolves only after the pop, so settling it here gives the value passed to pop.
        const auto outcome = PTestWait::settle(std::move(task));
        QVERIFY(outcome.value);
        QCOMPARE(*outcome.value, QVariant(QStringLiteral("changed")));
        // The location keeps its query, and the shell and the feed page are the same instances as
        // before the push, with the 7-day filter still set.
        QCOMPARE(harness.location(), QStringLiteral("/feedback?period=7d"));
        QCOMPARE(harness.window.findChild<ShellPage *>(), shell.data());
        QVERIFY(shell->isVisible());
        QCOMPARE(harness.page(), feed.data());
        QVERIFY(feed->isVisible());
        QCOMPARE(feed->link().period, std::optional(FeedbackPeriodFilter::last7Days));
        QCOMPARE(shell->selectedIndex(), 1);

        // Popped without a result, or replaced: an invalid value.
        auto withoutResult = harness.router().pushForResult(QStringLiteral("/email-change?token=t-2"));
        harness.router().pop();
        QVERIFY(!PTestWait::settle(std::move(withoutResult)).value->isValid());
        auto replaced = harness.router().pushForResult(QStringLiteral("/verify-delete-account?token=t-3"));
        harness.go(QStringLiteral("/"));
        QVERIFY(!PTestWait::settle(std::move(replaced)).value->isValid());
    }

    void authChangesRunTheRedirectAgain()
    {
        RouterHarness harness(PAuthState::authenticated, restaurant(QStringLiteral("r-1"), QStringLiteral("Trattoria")));
        harness.go(QStringLiteral("/settings/help"));
        // The harness container holds the test auth notifier, so the cast lets the test change the
        // auth state; the router must redirect on that change without another go().
        static_cast<PTestAuthNotifier &>(harness.container->notifier(authNotifierProvider)).set(PAuthState::unauthenticated);
        harness.settle();
        QCOMPARE(harness.location(), QStringLiteral("/login"));
    }

    void locationsAreLoggedWithoutQuery()
    {
        RouterHarness harness(PAuthState::unauthenticated, std::nullopt);
        // The query carries a token; no log entry may contain it, while the debug line names only
        // the path.
        harness.go(QStringLiteral("/password-reset/update?token_hash=secret-token&type=recovery"));
        for (const ParlivoLogger::Entry &entry : std::as_const(harness.log.entries))
            QVERIFY2(!entry.message.contains(QStringLiteral("secret-token")), qPrintable(entry.message));
        QVERIFY(harness.log.contains(ParlivoLogger::Level::Debug,
                                     QStringLiteral("PRouter.redirect: location=/password-reset/update")));
    }

private:
    // Reads the selected id from whichever of the four page types is given, and returns an empty
    // string for any other widget or null.
    static QString selectedId(QWidget *page)
    {
        if (auto *feed = qobject_cast<FeedbackFeedPage *>(page))
            return feed->link().selectedFeedbackId.value_or(QString());
        if (auto *detail = qobject_cast<FeedbackDetailPage *>(page))
            return detail->feedbackId();
        if (auto *insights = qobject_cast<AIInsightsPage *>(page))
            return insights->selectedSummaryId().value_or(QString());
        if (auto *summary = qobject_cast<SummaryDetailPage *>(page))
            return summary->summaryId();
        return {};
    }
};

P_TEST_MAIN(TestRouterRoutes)
#include "test_router_routes.moc"
