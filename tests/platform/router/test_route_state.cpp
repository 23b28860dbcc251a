/*
 * Checks that PRouteState::fromLocation turns a raw location string into a normalised location, a
 * path and a decoded fragment, and that queryParameter decodes query names and values. Each
 * data-driven slot pairs a _data table with a body that parses one row and compares fields against
 * the row's named columns with QTEST. Query lookups return an optional, which keeps an absent
 * parameter apart from an empty one. Equality is checked to cover path parameters as well as query
 * values.
 */
#include "platform/router/route_state.h"
#include "support/test_main.h"

#include <QTest>

class TestRouteState : public QObject
{
    Q_OBJECT

private slots:
    // Rows give the raw input, the normalised location (which keeps query and fragment), the path
    // alone (which keeps neither) and the decoded fragment.
    void splitsTheLocation_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fragment");

        QTest::newRow("root") << "/" << "/" << "/" << "";
        QTest::newRow("empty is root") << "" << "/" << "/" << "";
        QTest::newRow("leading slash added") << "feedback" << "/feedback" << "/feedback" << "";
        QTest::newRow("trailing slash dropped") << "/feedback/" << "/feedback" << "/feedback" << "";
        // The trailing slash is dropped even when a query and fragment follow:
        // "/feedback/?id=7#top" gives location "/feedback?id=7#top" and path "/feedback".
        QTest::newRow("query and fragment") << "/feedback/?id=7#top" << "/feedback?id=7#top" << "/feedback" << "top";
        QTest::newRow("encoded slash stays encoded") << "/feedback/a%2Fb" << "/feedback/a%2Fb" << "/feedback/a%2Fb" << "";
        // Everything after the first '#' is fragment, so this '?' does not start a query and the
        // path ends at "/a".
        QTest::newRow("fragment before a question mark") << "/a#b?c" << "/a#b?c" << "/a" << "b?c";
        // Only the fragment field is decoded; location keeps the %20 as written.
        QTest::newRow("decoded fragment") << "/a#x%20y" << "/a#x%20y" << "/a" << "x y";
        QTest::newRow("empty query dropped") << "/a?" << "/a" << "/a" << "";
    }

    // fromLocation sets matchedLocation and pageKey to the path itself, and the parsed uri's fully
    // encoded path must equal it, so a %2F is never turned into a separator.
    void splitsTheLocation()
    {
        QFETCH(QString, input);
        const PRouteState state = PRouteState::fromLocation(input);
        QTEST(state.location, "location");
        QTEST(state.path, "path");
        QTEST(state.fragment, "fragment");
        QCOMPARE(state.matchedLocation, state.path);
        QCOMPARE(state.pageKey, state.path);
        QVERIFY(state.error.isEmpty());
        QCOMPARE(state.uri.path(QUrl::FullyEncoded), state.path);
    }

    // Each row appends its query to "/verify-email?" and looks up one name; the value column holds
    // the decoded result.
    void decodesQueryParameters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");

        QTest::newRow("plain") << "category=food" << "category" << "food";
        QTest::newRow("percent escapes") << "email=a%2Bb%40example.com" << "email" << "a+b@example.com";
        QTest::newRow("plus is a space") << "q=hello+world" << "q" << "hello world";
        QTest::newRow("utf-8") << "name=Caf%C3%A9" << "name" << QStringLiteral("Caf\u00e9");
        QTest::newRow("encoded name") << "sort%20by=date" << "sort by" << "date";
        QTest::newRow("value with equals") << "token=a=b" << "token" << "a=b";
        // A repeated name yields its last value: "id=1&id=2" gives "2".
        QTest::newRow("last of a repeated name") << "id=1&id=2" << "id" << "2";
        // An escaped '&' or '=' decodes inside the value and does not split it into another pair.
        QTest::newRow("encoded ampersand") << "a=x%26b%3Dy" << "a" << "x&b=y";
    }

    void decodesQueryParameters()
    {
        QFETCH(QString, query);
        QFETCH(QString, name);
        const PRouteState state = PRouteState::fromLocation(QStringLiteral("/verify-email?") + query);
        QCOMPARE(state.path, QStringLiteral("/verify-email"));
        // value_or maps an absent parameter to "<absent>", so a missing name cannot pass as an
        // empty value.
        QTEST(state.queryParameter(name).value_or(QStringLiteral("<absent>")), "value");
    }

    // In "/feedback?id=&flag&&period=7d", "id=" and a bare "flag" are both present with an empty
    // value, while the empty segment between "&&" is skipped, leaving three stored parameters.
    void absentDiffersFromEmpty()
    {
        const PRouteState state = PRouteState::fromLocation(QStringLiteral("/feedback?id=&flag&&period=7d"));
        QCOMPARE(state.queryParameter(QStringLiteral("id")), std::optional<QString>(QString()));
        QVERIFY(state.queryParameter(QStringLiteral("id"))->isEmpty());
        QCOMPARE(state.queryParameter(QStringLiteral("flag")), std::optional<QString>(QString()));
        QCOMPARE(state.queryParameter(QStringLiteral("period")), std::optional<QString>(QStringLiteral("7d")));
        QCOMPARE(state.queryParameter(QStringLiteral("category")), std::nullopt);
        QCOMPARE(state.queryParameters.size(), 3);
        // Query names are not copied into path parameters.
        QCOMPARE(state.pathParameter(QStringLiteral("id")), std::nullopt);
    }

    // Two states parsed from the same location are equal; a difference only in pathParameters, or
    // only in one query value, makes them unequal.
    void comparesAllFields()
    {
        const PRouteState a = PRouteState::fromLocation(QStringLiteral("/feedback?id=1"));
        PRouteState b = PRouteState::fromLocation(QStringLiteral("/feedback?id=1"));
        QVERIFY(a == b);
        b.pathParameters.insert(QStringLiteral("id"), QStringLiteral("x"));
        QVERIFY(!(a == b));
        QVERIFY(!(a == PRouteState::fromLocation(QStringLiteral("/feedback?id=2"))));
    }
};

P_TEST_GUILESS_MAIN(TestRouteState)
#include "test_route_state.moc"
