/*
 * Runs the router's matcher against a table shaped like the application's: account routes at the
 * top level, then a shell around "/" and its children. A match gives one level per route, shells
 * included. Each level has its matched location, its full pattern path and the parameters gathered
 * so far. Segments are percent-decoded only after the path is split on "/". The first table entry
 * wins, and a failed branch backtracks. Validation and the constructors throw PArgumentError for
 * malformed tables or missing builders.
 */
#include "platform/errors/exceptions.h"
#include "platform/router/route_matcher.h"
#include "platform/router/shell_route.h"
#include "support/test_main.h"

#include <QTest>
#include <QWidget>

namespace {

// A route needs a non-empty builder (see routesNeedBuilders), but these tests never build a
// widget, so this one returns nullptr.
QWidget *noPage(const PRouteState &, const PBuildContext &)
{
    return nullptr;
}

QWidget *noShell(QWidget *, const PRouteState &, const PBuildContext &)
{
    return nullptr;
}

// Children default to empty, which makes the route a leaf; a child's path is relative to its
// parent.
PRoute route(const QString &path, QList<PRoute> routes = {})
{
    return PRoute(path, noPage, std::move(routes));
}

// The shape of the application's table: account routes first, then the shell around "/".
QList<PRoute> table()
{
    // The shell has no path of its own, yet it still adds a level to every match beneath it.
    return {
        route(QStringLiteral("/login")),
        route(QStringLiteral("/password-reset")),
        route(QStringLiteral("/password-reset/update")),
        PShellRoute(noShell,
                    {route(QStringLiteral("/"),
                           {route(QStringLiteral("feedback"), {route(QStringLiteral(":id"))}),
                            route(QStringLiteral("qr-codes")),
                            route(QStringLiteral("settings"),
                                  {route(QStringLiteral("account")),
                                   route(QStringLiteral("help"), {route(QStringLiteral("app-info"))})})})}),
    };
}

} // namespace

class TestRouteMatcher : public QObject
{
    Q_OBJECT

private slots:
    void matchesThePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("matchedLocations"); // one per route level, shells included
        QTest::addColumn<QString>("fullPath");
        // An empty id means the row expects no path parameters at all, which matchesThePath checks
        // through the map size.
        QTest::addColumn<QString>("id");

        QTest::newRow("top-level") << "/login" << QStringList{"/login"} << "/login" << "";
        QTest::newRow("deeper top-level") << "/password-reset/update" << QStringList{"/password-reset/update"}
                                          << "/password-reset/update" << "";
        // "/" gives two levels, the shell and then the "/" route, and both report "/" as their
        // location.
        QTest::newRow("root inside the shell") << "/" << QStringList{"/", "/"} << "/" << "";
        QTest::newRow("child") << "/feedback" << QStringList{"/", "/", "/feedback"} << "/feedback" << "";
        QTest::newRow("parameter") << "/feedback/abc" << QStringList{"/", "/", "/feedback", "/feedback/abc"}
                                   << "/feedback/:id" << "abc";
        // The %2F is decoded only after splitting, so it stays inside the one :id segment and
        // yields "a/b".
        QTest::newRow("encoded slash in one segment")
            << "/feedback/a%2Fb" << QStringList{"/", "/", "/feedback", "/feedback/a%2Fb"} << "/feedback/:id" << "a/b";
        QTest::newRow("decoded parameter") << "/feedback/caf%C3%A9%20au%20lait"
                                           << QStringList{"/", "/", "/feedback", "/feedback/caf%C3%A9%20au%20lait"}
                                           << "/feedback/:id" << QStringLiteral("caf\u00e9 au lait");
        // Path decoding leaves '+' alone, unlike form encoding, which would turn it into a space.
        QTest::newRow("plus stays a plus in a path") << "/feedback/a+b"
                                                     << QStringList{"/", "/", "/feedback", "/feedback/a+b"}
                                                     << "/feedback/:id" << "a+b";
        QTest::newRow("grandchild") << "/settings/help/app-info"
                                    << QStringList{"/", "/", "/settings", "/settings/help", "/settings/help/app-info"}
                                    << "/settings/help/app-info" << "";
    }

    void matchesThePath()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, matchedLocations);
        QFETCH(QString, id);
        const std::optional<PRouteMatcher::Match> match = PRouteMatcher::match(table(), path);
        QVERIFY(match);
        QStringList locations;
        for (const PRouteMatcher::Level &level : match->levels)
            locations.append(level.matchedLocation);
        QCOMPARE(locations, matchedLocations);
        // QTEST reads the "fullPath" column itself, so that column is never fetched.
        QTEST(match->levels.last().fullPath, "fullPath");
        // The deepest level is always the matched route, never a shell.
        QVERIFY(!match->levels.last().route.isShell());
        QCOMPARE(match->pathParameters.value(QStringLiteral("id")), id);
        // Checking the size as well catches stray parameters that the value check alone would
        // miss.
        QCOMPARE(match->pathParameters.size(), id.isEmpty() ? 0 : 1);
    }

    // Parameters add up level by level: here level 0 holds {rid: 1} and level 1 holds {rid: 1,
    // tid: 2}. The match's own map equals the deepest level's.
    void eachLevelKnowsItsOwnParameters()
    {
        const QList<PRoute> routes{route(QStringLiteral("/r/:rid"), {route(QStringLiteral("t/:tid"))})};
        const auto match = PRouteMatcher::match(routes, QStringLiteral("/r/1/t/2"));
        QVERIFY(match);
        QCOMPARE(match->levels.size(), 2);
        QCOMPARE(match->levels.at(0).pathParameters, (QMap<QString, QString>{{"rid", "1"}}));
        QCOMPARE(match->levels.at(0).fullPath, QStringLiteral("/r/:rid"));
        QCOMPARE(match->levels.at(1).pathParameters, (QMap<QString, QString>{{"rid", "1"}, {"tid", "2"}}));
        QCOMPARE(match->levels.at(1).fullPath, QStringLiteral("/r/:rid/t/:tid"));
        QCOMPARE(match->levels.at(1).matchedLocation, QStringLiteral("/r/1/t/2"));
        QCOMPARE(match->pathParameters, match->levels.at(1).pathParameters);
    }

    // The shell takes level 0 and consumes no path, so "/qr-codes" still needs the "/" route
    // between them.
    void shellIsTransparent()
    {
        const auto match = PRouteMatcher::match(table(), QStringLiteral("/qr-codes"));
        QVERIFY(match);
        QCOMPARE(match->levels.size(), 3);
        QVERIFY(match->levels.at(0).route.isShell());
        QCOMPARE(match->levels.at(1).route.path(), QStringLiteral("/"));
        QCOMPARE(match->levels.at(2).route.path(), QStringLiteral("qr-codes"));
    }

    void findsNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("unknown") << "/nowhere";
        QTest::newRow("unknown child") << "/settings/nowhere";
        // ":id" has no children, so the extra segment "more" cannot be matched.
        QTest::newRow("too deep") << "/feedback/abc/more";
        // This stays one segment that decodes to "settings/account", and no route has that name.
        QTest::newRow("encoded slash is not a separator") << "/settings%2Faccount";
        // An empty segment matches neither a static name nor a parameter.
        QTest::newRow("empty segment") << "/settings//account";
        QTest::newRow("empty parameter") << "/feedback//";
        QTest::newRow("case matters") << "/Login";
    }

    void findsNothing()
    {
        QFETCH(QString, path);
        QVERIFY(!PRouteMatcher::match(table(), path));
    }

    // Table order beats specificity: "/a/:x" comes first, so it takes "/a/b" with x = "b".
    void firstMatchWins()
    {
        const QList<PRoute> routes{route(QStringLiteral("/a/:x")), route(QStringLiteral("/a/b"))};
        const auto match = PRouteMatcher::match(routes, QStringLiteral("/a/b"));
        QVERIFY(match);
        QCOMPARE(match->levels.last().route.id(), routes.at(0).id());
        QCOMPARE(match->pathParameters.value(QStringLiteral("x")), QStringLiteral("b"));
    }

    void backtracksOutOfAFailedBranch()
    {
        // "/a" matches first but has no child for "c"; the second table entry serves "/a/c".
        const QList<PRoute> routes{route(QStringLiteral("/a"), {route(QStringLiteral(":x"), {route(QStringLiteral("b"))})}),
                                   route(QStringLiteral("/a/c/d"))};
        const auto match = PRouteMatcher::match(routes, QStringLiteral("/a/c/d"));
        QVERIFY(match);
        // A single level shows the whole path was matched by the second top-level entry, with no
        // parameter left over from the abandoned ":x" branch.
        QCOMPARE(match->levels.size(), 1);
        QVERIFY(match->pathParameters.isEmpty());
    }

    void rejectsInvalidTables_data()
    {
        QTest::addColumn<QString>("topLevel");
        QTest::addColumn<QString>("child");
        QTest::newRow("relative top-level") << "login" << "ok";
        QTest::newRow("absolute child") << "/settings" << "/account";
        QTest::newRow("empty child") << "/settings" << "";
        // A lone ":" declares a parameter with no name.
        QTest::newRow("unnamed parameter") << "/feedback" << ":";
    }

    void rejectsInvalidTables()
    {
        QFETCH(QString, topLevel);
        QFETCH(QString, child);
        // validate checks children as well as top-level routes, both bare and inside a shell.
        QVERIFY_THROWS_EXCEPTION(PArgumentError, PRouteMatcher::validate({route(topLevel, {route(child)})}));
        // The same inside a shell.
        QVERIFY_THROWS_EXCEPTION(PArgumentError,
                                 PRouteMatcher::validate({PShellRoute(noShell, {route(topLevel, {route(child)})})}));
        // The real table must pass; any throw here fails the test.
        PRouteMatcher::validate(table());
    }

    void routesNeedBuilders()
    {
        // A default-constructed builder is empty, and the constructor rejects it.
        QVERIFY_THROWS_EXCEPTION(PArgumentError, PRoute(QStringLiteral("/a"), PRoute::Builder()));
        QVERIFY_THROWS_EXCEPTION(PArgumentError, PShellRoute(PRoute::ShellBuilder(), {}));
    }
};

// The moc include below is needed because Q_OBJECT is declared in this .cpp file.
P_TEST_GUILESS_MAIN(TestRouteMatcher)
#include "test_route_matcher.moc"
