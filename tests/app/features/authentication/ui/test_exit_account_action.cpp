/*
 * Checks where leaving the account screens sends the user, given the auth state and whether the
 * account was deleted, and how account links yield their token. Each case runs against a recording
 * navigation whose calls list holds every go, push and pop as text, so the tests compare
 * navigation as plain strings.
 */
#include "app/features/settings/ui/account/account_link.h"
#include "app/features/authentication/ui/exit_account_action.h"

#include "support/recording_navigation.h"
#include "support/test_main.h"

#include <QTest>

class TestExitAccountAction : public QObject
{
    Q_OBJECT

private slots:
    void exits_data()
    {
        QTest::addColumn<PAuthState>("state");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("location");
        // Only an authenticated account that was not deleted returns to the account settings; a
        // deleted account or any other state lands on the login page.
        QTest::newRow("authenticated") << PAuthState::authenticated << false << "/settings/account";
        QTest::newRow("authenticated, deleted") << PAuthState::authenticated << true << "/login";
        QTest::newRow("password recovery") << PAuthState::passwordRecovery << false << "/login";
        QTest::newRow("unauthenticated") << PAuthState::unauthenticated << false << "/login";
        QTest::newRow("loading") << PAuthState::loading << false << "/login";
    }

    // With nothing below the page the location is taken; with a page below it is popped.
    void exits()
    {
        QFETCH(PAuthState, state);
        QFETCH(bool, deleted);
        QFETCH(QString, location);
        PRecordingNavigation navigation;
        exitAccountAction(navigation, state, deleted);
        QCOMPARE(navigation.calls, QStringList{QStringLiteral("go:") + location});
        navigation.calls.clear();
        // With one page below the current one, the same call now pops instead of going to the
        // location, whatever the state.
        navigation.depth = 1;
        exitAccountAction(navigation, state, deleted);
        QCOMPARE(navigation.calls, QStringList{QStringLiteral("pop")});
    }

    void popOrGo()
    {
        PRecordingNavigation navigation;
        navigation.popOrGo(QStringLiteral("/login"));
        // The push leaves a page below, so the second popOrGo pops rather than going to /login.
        navigation.push(QStringLiteral("/register"));
        navigation.popOrGo(QStringLiteral("/login"));
        QCOMPARE(navigation.calls, (QStringList{QStringLiteral("go:/login"), QStringLiteral("push:/register"),
                                                QStringLiteral("pop")}));
    }

    void linkToken_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("token");
        QTest::newRow("none") << "/email-change" << "<none>";
        // Empty and all-space tokens count as absent, yet a token with text keeps its spaces, and
        // percent-escapes are decoded.
        QTest::newRow("empty") << "/email-change?token=" << "<none>";
        QTest::newRow("blank") << "/email-change?token=%20%20" << "<none>";
        QTest::newRow("plain") << "/email-change?token=abc" << "abc";
        QTest::newRow("kept untrimmed") << "/email-change?token=%20abc%20" << " abc ";
        QTest::newRow("encoded") << "/verify-delete-account?token=a%2Bb%3D" << "a+b=";
    }

    void linkToken()
    {
        QFETCH(QString, url);
        QFETCH(QString, token);
        const std::optional<QString> found = accountLinkToken(QUrl(url));
        QCOMPARE(found.value_or(QStringLiteral("<none>")), token);
    }
};

P_TEST_GUILESS_MAIN(TestExitAccountAction)
#include "test_exit_account_action.moc"
