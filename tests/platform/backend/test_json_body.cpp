/*
 * Checks PJsonBody's array helpers against its own full parse. outlineArray must report the same
 * element count as tryParse and the exact text of the last element, and must refuse anything that
 * is not one complete array. firstElements must cut a leading run of rows that tryParse reads back
 * as an array of at most the asked size. Each test slot reads the rows that its _data slot fills,
 * through QFETCH.
 */
#include "platform/backend/json_body.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestJsonBody : public QObject
{
    Q_OBJECT

private slots:
    // The outline must agree with a full parse wherever the full parse reads an array, strings with
    // brackets, commas, quotes and backslashes in them included.
    void outlineAgreesWithTheParse_data()
    {
        // The text given to both outlineArray and tryParse.
        QTest::addColumn<QByteArray>("text");
        // Expected element count, which must also be the size of the full parse.
        QTest::addColumn<qsizetype>("count");
        // Exact bytes of the last element as written, with no renormalising; left empty when the
        // count is zero.
        QTest::addColumn<QByteArray>("last");

        QTest::newRow("empty") << QByteArray("[]") << qsizetype(0) << QByteArray();
        QTest::newRow("empty, spaced") << QByteArray(" \r\n[ \t]\n") << qsizetype(0) << QByteArray();
        QTest::newRow("scalars") << QByteArray("[1, true, null, -2.5e3]") << qsizetype(4) << QByteArray("-2.5e3");
        QTest::newRow("rows") << QByteArray("[{\"id\":\"a\",\"n\":[1,2]},{\"id\":\"b\",\"n\":{\"x\":[]}}]") << qsizetype(2)
                              << QByteArray("{\"id\":\"b\",\"n\":{\"x\":[]}}");
        // The first element's string holds ],[}{, and the second element is a string with an
        // escaped quote and an escaped backslash. Only brackets and commas outside strings may
        // count, so the count stays 2.
        QTest::newRow("brackets and commas in strings")
            << QByteArray("[{\"c\":\"],[}{,\"},\"[\\\"]\\\\\"]") << qsizetype(2) << QByteArray("\"[\\\"]\\\\\"");
        // The first string ends in an escaped backslash, so its next quote closes it. In the
        // second, the quote follows an odd run of backslashes and stays inside the string. Both
        // cases give a count of 2.
        QTest::newRow("escaped backslash before the quote") << QByteArray("[\"a\\\\\", \"b\\\\\\\"c\"]") << qsizetype(2)
                                                            << QByteArray("\"b\\\\\\\"c\"");
        // A leading byte-order mark is passed over by both outlineArray and tryParse.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[{}]") << qsizetype(1) << QByteArray("{}");
        // Multi-byte UTF-8 passes through untouched, since last is compared byte for byte.
        QTest::newRow("non-ASCII") << QByteArray("[\"Очень вкусно\", \"😀\"]") << qsizetype(2)
                                   << QByteArray("\"😀\"");
    }

    void outlineAgreesWithTheParse()
    {
        QFETCH(QByteArray, text);
        QFETCH(qsizetype, count);
        QFETCH(QByteArray, last);

        const std::optional<PJsonBody::ArrayOutline> outline = PJsonBody::outlineArray(text);
        QVERIFY(outline);
        QCOMPARE(outline->count, count);
        QCOMPARE(outline->last.toByteArray(), last);
        // The cross-check with the full parse: the same size, and the last element's text parses
        // on its own to the parsed last element, so last is one complete JSON value.
        const std::optional<QJsonValue> parsed = PJsonBody::tryParse(text);
        QVERIFY(parsed && parsed->isArray());
        QCOMPARE(parsed->toArray().size(), count);
        // An empty array has no last element to parse.
        if (count > 0)
            QVERIFY(PJsonBody::tryParse(last) == std::optional(parsed->toArray().last()));
    }

    void outlineRefusesWhatIsNoArray_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("nothing") << QByteArray();
        // An object is refused even when it holds an array: only a top-level array counts.
        QTest::newRow("object") << QByteArray("{\"a\":[1]}");
        QTest::newRow("cut in a row") << QByteArray("[{\"id\":\"a\"},{\"id\":");
        QTest::newRow("cut in a string") << QByteArray("[{\"id\":\"a\"},{\"id\":\"b");
        QTest::newRow("no closing bracket") << QByteArray("[1, 2");
        QTest::newRow("closed by a brace") << QByteArray("[1, 2}");
        // Empty elements and trailing commas are refused even though the closing bracket is there.
        QTest::newRow("empty element") << QByteArray("[1,,2]");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        // Nothing but whitespace may follow the closing bracket.
        QTest::newRow("text after the array") << QByteArray("[1] [2]");
        QTest::newRow("error body") << QByteArray("{\"message\":\"permission denied\"}");
    }

    void outlineRefusesWhatIsNoArray()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!PJsonBody::outlineArray(text));
    }

    // The first elements of an array text, cut without reading what follows them.
    void firstElementsKeepsTheFirstRows_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<QByteArray>("kept"); // empty: not an array

        // Has "],[" inside a string and spaces around the commas, and the kept text must keep
        // these as written.
        const QByteArray rows = "[{\"id\":\"a\",\"c\":\"],[\"}, {\"id\":\"b\"} ,{\"id\":\"c\"}]";
        // The kept rows keep their own spacing, including the space before the second row; the
        // text after the last kept row is dropped and replaced by a closing bracket.
        QTest::newRow("fewer than the array") << rows << qsizetype(2) << QByteArray("[{\"id\":\"a\",\"c\":\"],[\"}, {\"id\":\"b\"}]");
        QTest::newRow("one") << rows << qsizetype(1) << QByteArray("[{\"id\":\"a\",\"c\":\"],[\"}]");
        QTest::newRow("as many") << rows << qsizetype(3) << rows;
        // When count reaches or passes the number of elements, the input comes back unchanged.
        QTest::newRow("more") << rows << qsizetype(20) << rows;
        QTest::newRow("none") << rows << qsizetype(0) << QByteArray("[]");
        QTest::newRow("empty array") << QByteArray(" [ ] ") << qsizetype(5) << QByteArray(" [ ] ");
        // The byte-order mark is not part of the cut result.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[1,2,3]") << qsizetype(2) << QByteArray("[1,2]");
        // What follows the kept rows is not read: a broken tail does not matter.
        QTest::newRow("broken after the kept rows") << QByteArray("[1,2,{\"id\":") << qsizetype(2) << QByteArray("[1,2]");
        QTest::newRow("object") << QByteArray("{\"a\":[1]}") << qsizetype(1) << QByteArray();
        QTest::newRow("broken within the kept rows") << QByteArray("[1,{\"id\":") << qsizetype(2) << QByteArray();
    }

    void firstElementsKeepsTheFirstRows()
    {
        QFETCH(QByteArray, text);
        QFETCH(qsizetype, count);
        QFETCH(QByteArray, kept);

        const std::optional<QByteArray> first = PJsonBody::firstElements(text, count);
        // value_or turns a refusal into an empty array text, so one comparison covers both the
        // kept and the refused rows.
        QCOMPARE(first.value_or(QByteArray()), kept);
        if (!kept.isEmpty()) {
            const std::optional<QJsonValue> parsed = PJsonBody::tryParse(*first);
            QVERIFY(parsed && parsed->isArray());
            QVERIFY(parsed->toArray().size() <= count);
        }
    }
};

P_TEST_GUILESS_MAIN(TestJsonBody)
#include "test_json_body.moc"
