/*
 * Table-driven checks of two free functions: routeFromIncomingLink turns an incoming link URL into
 * a router location, and appLinkPathForLogging trims a route down to the part that may be logged.
 * Each _data slot lists input and expected-output rows, and the matching slot fetches one row and
 * compares one result.
 */
#include "app/features/app/domain/app_link_routes.h"
#include "support/test_main.h"

#include <QTest>

class TestAppLinkRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routeFromIncomingLink_data();
    void routeFromIncomingLink();
    void appLinkPathForLogging_data();
    void appLinkPathForLogging();
};

void TestAppLinkRoutes::routeFromIncomingLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("route");

    // Web links on this origin route by their path and query, or by a fragment that itself begins
    // with a slash.
    const QString portal = QStringLiteral("https://portal.parlivo.example");

    // Links of the application's own scheme.
    QTest::newRow("host and path") << "parlivo://feedback/abc" << "/feedback/abc";
    QTest::newRow("settings page") << "parlivo://settings/account" << "/settings/account";
    // With an empty host the path alone becomes the route; with a host, as in the rows above, the
    // host becomes the first path segment.
    QTest::newRow("empty host") << "parlivo:///insights" << "/insights";
    QTest::newRow("path only a slash") << "parlivo://feedback/" << "/feedback";
    QTest::newRow("nothing after the scheme") << "parlivo://" << "/";
    QTest::newRow("query kept as it stands")
        << "parlivo://password-reset/update?token_hash=pkce_0a1B%2Bc&type=recovery"
        << "/password-reset/update?token_hash=pkce_0a1B%2Bc&type=recovery";
    QTest::newRow("fragment") << "parlivo://feedback#top" << "/feedback#top";
    QTest::newRow("query and fragment") << "parlivo://email-change?token=t1#done" << "/email-change?token=t1#done";
    // An empty query and an empty fragment add nothing, so the route ends with the path.
    QTest::newRow("empty query and fragment") << "parlivo://qr-codes?#" << "/qr-codes";
    QTest::newRow("upper-case scheme") << "PARLIVO://feedback/abc" << "/feedback/abc";
    QTest::newRow("mixed-case scheme") << "Parlivo://settings/help/app-info" << "/settings/help/app-info";
    // Only portal links read a route from the fragment; for the custom scheme the fragment is
    // appended unchanged.
    QTest::newRow("custom scheme ignores a route fragment") << "parlivo://settings#/feedback" << "/settings#/feedback";

    // Web links of the portal.
    QTest::newRow("portal path and query")
        << portal + "/verify-email?email=owner%40example.com" << "/verify-email?email=owner%40example.com";
    QTest::newRow("portal route in the fragment")
        << portal + "/some/page#/feedback?category=food" << "/feedback?category=food";
    QTest::newRow("portal plain fragment is dropped") << portal + "/settings?x=1#section" << "/settings?x=1";
    QTest::newRow("portal empty path") << portal << "/";
    QTest::newRow("portal root path") << portal + "/" << "/";
    // A missing path is written as a slash in front of the query.
    QTest::newRow("portal query without path") << portal + "?x=1" << "/?x=1";
    QTest::newRow("portal fragment wins over path and query") << portal + "/settings?x=1#/insights/s1" << "/insights/s1";
    QTest::newRow("portal escaped path stays escaped") << portal + "/feedback%3Fid=1" << "/feedback%3Fid=1";
    QTest::newRow("other web scheme") << "http://portal.parlivo.example/qr-codes" << "/qr-codes";
}

void TestAppLinkRoutes::routeFromIncomingLink()
{
    QFETCH(QString, link);
    QFETCH(QString, route);
    // The link is parsed and checked first, so a row whose text QUrl rejects fails with the parse
    // error rather than as a wrong route.
    const QUrl uri(link);
    QVERIFY2(uri.isValid(), qPrintable(uri.errorString()));
    // The leading :: selects the free function rather than this slot of the same name.
    QCOMPARE(::routeFromIncomingLink(uri), route);
}

void TestAppLinkRoutes::appLinkPathForLogging_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("logged");

    QTest::newRow("query") << "/password-reset/update?token_hash=x" << "/password-reset/update";
    // Cuts happen at a literal ? or #, or at their percent-escaped forms in either hex case.
    QTest::newRow("escaped question mark, upper case") << "/feedback%3Fid=1" << "/feedback";
    QTest::newRow("escaped question mark, lower case") << "/feedback%3fid=1" << "/feedback";
    QTest::newRow("fragment") << "/feedback#top" << "/feedback";
    QTest::newRow("escaped hash") << "/feedback%23top" << "/feedback";
    // The earliest cut point decides: here # comes before ?, so everything from # on is dropped.
    QTest::newRow("earliest cut wins") << "/email-change#a?token=t" << "/email-change";
    QTest::newRow("escape before query") << "/a%23b?token=t" << "/a";
    QTest::newRow("root") << "/" << "/";
    // When the cut leaves nothing, as with an empty route or a leading query, the result is a
    // single slash.
    QTest::newRow("nothing before the query") << "?token=t" << "/";
    QTest::newRow("empty") << "" << "/";
    QTest::newRow("plain path") << "/settings/account" << "/settings/account";
    QTest::newRow("other escapes stay") << "/caf%C3%A9/x" << "/caf%C3%A9/x";
}

void TestAppLinkRoutes::appLinkPathForLogging()
{
    QFETCH(QString, route);
    QFETCH(QString, logged);
    QCOMPARE(::appLinkPathForLogging(route), logged);
}

P_TEST_GUILESS_MAIN(TestAppLinkRoutes)
#include "test_app_link_routes.moc"
