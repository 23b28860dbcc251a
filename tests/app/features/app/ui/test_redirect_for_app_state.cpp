/*
 * Checks three pure decisions of the app shell with data-driven Qt tests: which redirect follows
 * from the auth state, the current location and the restaurant lookup; which shell tab a path
 * selects; and which bottom-bar metrics a window width gets. Each `_data` slot declares the
 * columns and adds the rows, and its matching slot runs once per row, pulling the values with
 * QFETCH and comparing one result. The restaurant column is a small enum that restaurantState
 * turns into the AsyncValue the redirect takes, which keeps the rows short.
 */
#include "app/features/app/ui/bottom_navigation_bar.h"
#include "app/features/app/ui/router.h"
#include "app/features/app/ui/shell_page.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QTest>

namespace {

using Restaurant = AsyncValue<std::optional<RestaurantModel>>;

// The five lookup states the rows tell apart; reloading is loading that still carries earlier
// data, which the rows treat the same as plain loading ("loading, login" and "reloading, register"
// both expect "/").
enum class RestaurantCase { loading, reloading, failed, none, one };

// Builds a new AsyncValue for one case; only none and one settle with data, and only reloading and
// one carry a model.
Restaurant restaurantState(RestaurantCase kind)
{
    // Only whether a model is present changes between rows, so one fixed model with empty optional
    // fields and default timestamps serves every case that needs one.
    const RestaurantModel model(QStringLiteral("r-1"), QStringLiteral("owner-1"), QStringLiteral("Trattoria"),
                                std::nullopt, std::nullopt, PUtcTimestamp(), PUtcTimestamp());
    switch (kind) {
    case RestaurantCase::loading:
        return Restaurant::loading();
    case RestaurantCase::reloading:
        return Restaurant::loading().withPrevious(Restaurant::data(model));
    case RestaurantCase::failed:
        // The failure carries a real exception_ptr, so the redirect sees an error state rather
        // than empty data.
        return Restaurant::error(std::make_exception_ptr(PStateError(QStringLiteral("lookup failed"))));
    case RestaurantCase::none:
        return Restaurant::data(std::nullopt);
    case RestaurantCase::one:
        return Restaurant::data(model);
    }
    // Reached only for a value outside the enumerators; it still gives every path a return value.
    return Restaurant::loading();
}

} // namespace

// Registers the enum with Qt's metatype system, which QTest::addColumn and QFETCH need in order to
// store it in the row table.
Q_DECLARE_METATYPE(RestaurantCase)

class TestRedirectForAppState : public QObject
{
    Q_OBJECT

private slots:
    void redirect_data()
    {
        QTest::addColumn<PAuthState>("auth");
        QTest::addColumn<QString>("location");
        QTest::addColumn<RestaurantCase>("restaurant");
        // Because the comparison uses value_or(QString()), an empty string here means
        // redirectForAppState returned nullopt.
        QTest::addColumn<QString>("expected"); // empty: stay

        using A = PAuthState;
        using R = RestaurantCase;
        // Account-action routes open in every state.
        QTest::newRow("email change, signed out") << A::unauthenticated << "/email-change" << R::none << "";
        QTest::newRow("email change, recovery") << A::passwordRecovery << "/email-change" << R::none << "";
        QTest::newRow("email change, signed in") << A::authenticated << "/email-change" << R::one << "";
        QTest::newRow("complete email change, signed out") << A::unauthenticated << "/complete-email-change" << R::none << "";
        QTest::newRow("delete account, no restaurant") << A::authenticated << "/verify-delete-account" << R::none << "";
        // Password recovery always ends on the update page.
        QTest::newRow("recovery on dashboard") << A::passwordRecovery << "/" << R::one << "/password-reset/update";
        QTest::newRow("recovery on login") << A::passwordRecovery << "/login" << R::loading << "/password-reset/update";
        QTest::newRow("recovery on update") << A::passwordRecovery << "/password-reset/update" << R::one << "";
        // Signed out: the account pages only.
        QTest::newRow("signed out, settings") << A::unauthenticated << "/settings" << R::none << "/login";
        QTest::newRow("signed out, onboarding") << A::unauthenticated << "/onboarding" << R::none << "/login";
        QTest::newRow("signed out, login") << A::unauthenticated << "/login" << R::none << "";
        QTest::newRow("signed out, register") << A::unauthenticated << "/register" << R::none << "";
        QTest::newRow("signed out, verify email") << A::unauthenticated << "/verify-email" << R::none << "";
        QTest::newRow("signed out, password reset") << A::unauthenticated << "/password-reset" << R::none << "";
        QTest::newRow("signed out, update page") << A::unauthenticated << "/password-reset/update" << R::none << "";
        // Only the exact /verify-email path is open while signed out; anything below it is sent to
        // /login, so this route is not matched by prefix.
        QTest::newRow("signed out, verify email sub-path")
            << A::unauthenticated << "/verify-email/x" << R::none << "/login";
        // Signed in while the restaurant loads: off the account pages, otherwise nothing moves.
        QTest::newRow("loading, login") << A::authenticated << "/login" << R::loading << "/";
        QTest::newRow("reloading, register") << A::authenticated << "/register" << R::reloading << "/";
        // The update page stays open for a signed-in user whatever the restaurant state: loading,
        // failed, none and one all expect no move.
        QTest::newRow("loading, update page") << A::authenticated << "/password-reset/update" << R::loading << "";
        QTest::newRow("loading, feedback") << A::authenticated << "/feedback" << R::loading << "";
        QTest::newRow("reloading, onboarding") << A::authenticated << "/onboarding" << R::reloading << "";
        // A failed lookup never blocks: stay, except on an account page.
        QTest::newRow("failed, feedback") << A::authenticated << "/feedback" << R::failed << "";
        // A failed lookup on an account page goes to "/", as a found restaurant does, instead of
        // to /onboarding.
        QTest::newRow("failed, register") << A::authenticated << "/register" << R::failed << "/";
        QTest::newRow("failed, update page") << A::authenticated << "/password-reset/update" << R::failed << "";
        // Settled.
        QTest::newRow("no restaurant, login") << A::authenticated << "/login" << R::none << "/onboarding";
        QTest::newRow("restaurant, login") << A::authenticated << "/login" << R::one << "/";
        QTest::newRow("no restaurant, dashboard") << A::authenticated << "/" << R::none << "/onboarding";
        QTest::newRow("no restaurant, qr codes") << A::authenticated << "/qr-codes" << R::none << "/onboarding";
        QTest::newRow("no restaurant, onboarding") << A::authenticated << "/onboarding" << R::none << "";
        QTest::newRow("no restaurant, update page") << A::authenticated << "/password-reset/update" << R::none << "";
        QTest::newRow("restaurant, dashboard") << A::authenticated << "/" << R::one << "";
        QTest::newRow("restaurant, onboarding") << A::authenticated << "/onboarding" << R::one << "";
        QTest::newRow("restaurant, update page") << A::authenticated << "/password-reset/update" << R::one << "";
        // Loading never redirects.
        QTest::newRow("auth loading, settings") << A::loading << "/settings" << R::none << "";
        QTest::newRow("auth loading, login") << A::loading << "/login" << R::one << "";
    }

    void redirect()
    {
        QFETCH(PAuthState, auth);
        QFETCH(QString, location);
        QFETCH(RestaurantCase, restaurant);
        QFETCH(QString, expected);

        // The redirect is a free function of three values, so no router or widgets are built here.
        const std::optional<QString> target = redirectForAppState(auth, location, restaurantState(restaurant));
        QCOMPARE(target.value_or(QString()), expected);
    }

    // Paths map to the shell's five tabs by their first part; the empty path and unknown paths
    // fall back to tab 0.
    void indexForPath_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("index");
        QTest::newRow("root") << "/" << 0;
        QTest::newRow("unknown") << "/unknown" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("feedback") << "/feedback" << 1;
        QTest::newRow("feedback detail") << "/feedback/abc" << 1;
        QTest::newRow("qr codes") << "/qr-codes" << 2;
        QTest::newRow("insights") << "/insights" << 3;
        QTest::newRow("summary") << "/insights/xyz" << 3;
        QTest::newRow("settings") << "/settings" << 4;
        QTest::newRow("app info") << "/settings/help/app-info" << 4;
        // "/feedbackers" still selects tab 1, so the match is a plain string prefix, not a whole
        // path segment.
        QTest::newRow("prefix only") << "/feedbackers" << 1;
    }

    void indexForPath()
    {
        QFETCH(QString, location);
        QFETCH(int, index);
        QCOMPARE(ShellPage::indexForPath(location), index);
    }

    // Rows sit on both sides of each edge: labels show from 600 up and hide at 599, and icons and
    // labels shrink from 24/12 to 22/10 below 380 (380 keeps 24/12, 379 gets 22/10).
    void bottomBarMetrics_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("labels");
        QTest::addColumn<int>("iconSize");
        QTest::addColumn<int>("labelSize");
        QTest::newRow("959") << 959 << true << 24 << 12;
        QTest::newRow("600") << 600 << true << 24 << 12;
        QTest::newRow("599") << 599 << false << 24 << 12;
        QTest::newRow("380") << 380 << false << 24 << 12;
        QTest::newRow("379") << 379 << false << 22 << 10;
        QTest::newRow("360") << 360 << false << 22 << 10;
    }

    void bottomBarMetrics()
    {
        QFETCH(int, width);
        QFETCH(bool, labels);
        QFETCH(int, iconSize);
        QFETCH(int, labelSize);
        // metricsFor is static and takes only the width, so the breakpoints are checked without
        // building a bar.
        const PBottomNavigationBar::Metrics metrics = PBottomNavigationBar::metricsFor(width);
        QCOMPARE(metrics.labelsShown, labels);
        QCOMPARE(metrics.iconSize, iconSize);
        QCOMPARE(metrics.labelSize, labelSize);
    }
};

P_TEST_MAIN(TestRedirectForAppState)
#include "test_redirect_for_app_state.moc"
