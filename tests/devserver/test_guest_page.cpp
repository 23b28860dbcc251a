// The guest page that every table's QR code opens: the form, a feedback sent through it arriving in the owner's
// feed with its analysis, unknown codes, bad input, and escaping of everything shown.
#include "support/test_main.h"
#include "tests/support/devserver_launcher.h"

#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray formEncode(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

const PDevServerLauncher::Headers formHeaders{{"Content-Type", "application/x-www-form-urlencoded"}};

}

class TestGuestPage : public QObject
{
    Q_OBJECT

private:
    PDevServerLauncher m_server;
    QString m_token;
    QString m_restaurant;
    QString m_tableId;
    QByteArray m_page;

    QJsonArray feed() const
    {
        const QJsonObject arguments{{"p_restaurant_id", m_restaurant}, {"p_category", QJsonValue::Null}, {"p_polarity_scope", "all"},
                                    {"p_rating", QJsonValue::Null}, {"p_table_id", QJsonValue::Null}, {"p_since", QJsonValue::Null},
                                    {"p_cursor_created_at", QJsonValue::Null}, {"p_cursor_id", QJsonValue::Null}, {"p_limit", 100}};
        return m_server.rest("POST", "/rest/v1/rpc/feedback_feed_page", compactJson(arguments), m_token).array();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        const QJsonObject owner = m_server.createOwner(PDevServerLauncher::uniqueEmail());
        m_token = owner.value("access_token").toString();
        m_restaurant = m_server.rest("POST", "/rest/v1/restaurants?select=id",
                                     compactJson({{"owner_id", owner.value("user").toObject().value("id")}, {"name", "Chez <Marie> & \"Fils\""}}),
                                     m_token, {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}})
                           .object().value("id").toString();
        const auto tables = m_server.rest("POST", "/rest/v1/rpc/create_restaurant_tables_bulk",
                                          compactJson({{"p_restaurant_id", m_restaurant}, {"p_labels", QJsonArray{"Terrace <script>alert(1)</script>"}}}),
                                          m_token);
        const QJsonObject table = tables.array().at(0).toObject();
        m_tableId = table.value("id").toString();
        m_page = "/feedback/" + table.value("qr_code_token").toString().toUtf8();
        QVERIFY(!m_tableId.isEmpty());
    }

    void theFormShowsRestaurantAndTableEscaped()
    {
        const auto page = m_server.request("GET", m_page);
        QCOMPARE(page.status, 200);
        QVERIFY(page.header("Content-Type").startsWith("text/html"));
        const QString html = QString::fromUtf8(page.body);
        QVERIFY(html.contains(QStringLiteral("Chez &lt;Marie&gt; &amp; &quot;Fils&quot;")));
        QVERIFY(html.contains(QStringLiteral("Terrace &lt;script&gt;alert(1)&lt;/script&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<script>")));
        QVERIFY(!html.contains(QStringLiteral("<Marie>")));
        QVERIFY(html.contains(QStringLiteral("method=\"post\"")));
        for (int value = 1; value <= 5; ++value)
            QVERIFY(html.contains(QStringLiteral("name=\"rating\" value=\"%1\"").arg(value)));
        QVERIFY(html.contains(QStringLiteral("<textarea id=\"comment\" name=\"comment\" maxlength=\"2000\"")));
        QVERIFY(page.header("Content-Security-Policy").contains("default-src 'none'"));
    }

    void aFeedbackSentThroughTheFormArrivesWithItsAnalysis()
    {
        const auto page = m_server.request("GET", m_page);
        static const QRegularExpression form(QStringLiteral("<form method=\"(\\w+)\" action=\"([^\"]*)\""));
        const QRegularExpressionMatch match = form.match(QString::fromUtf8(page.body));
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(1), QStringLiteral("post"));
        const QByteArray action = match.captured(2).toUtf8();
        QCOMPARE(action, m_page);

        const QString comment = QStringLiteral("The waiter was rude and we waited 40 minutes.\r\nBut the pasta was delicious! 🍝 Обслуживание медленное.");
        const auto sent = m_server.request("POST", action, formEncode({{"rating", "2"}, {"comment", comment}}), formHeaders);
        QCOMPARE(sent.status, 200);
        QVERIFY(sent.body.contains("Thank you"));

        const QJsonArray rows = feed();
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.at(0).toObject();
        QCOMPARE(row.value("rating").toInt(), 2);
        QCOMPARE(row.value("table_id").toString(), m_tableId);
        QCOMPARE(row.value("comment").toString(), QString(comment).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QVERIFY(!row.value("ip_hash").toString().isEmpty());
        const QJsonObject analysis = row.value("ai_analysis").toObject();
        QCOMPARE(analysis.value("summary").toString(), QStringLiteral("Guest praised the food."));
        const QJsonObject categories = analysis.value("categories").toObject();
        QCOMPARE(categories.size(), 5);
        const QJsonObject service = categories.value("service").toObject();
        QCOMPARE(service.value("mentioned").toBool(), true);
        QCOMPARE(service.value("polarity").toString(), QStringLiteral("negative"));
        QCOMPARE(service.value("evidence").toString(), QStringLiteral("The waiter was rude and we waited 40 minutes."));
        QVERIFY(service.value("confidence").toDouble() > 0.5);
        const QJsonObject food = categories.value("food").toObject();
        QCOMPARE(food.value("mentioned").toBool(), true);
        QCOMPARE(food.value("polarity").toString(), QStringLiteral("positive"));
        QCOMPARE(food.value("evidence").toString(), QStringLiteral("But the pasta was delicious!"));
        QCOMPARE(categories.value("drinks").toObject().value("mentioned").toBool(), false);
        QVERIFY(categories.value("drinks").toObject().value("polarity").isNull());

        // The same comment gives the same analysis; a rating alone gives none.
        QCOMPARE(m_server.request("POST", action, formEncode({{"rating", "2"}, {"comment", comment}}), formHeaders).status, 200);
        QCOMPARE(m_server.request("POST", action, "rating=5", formHeaders).status, 200);
        const QJsonArray all = feed();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(1).toObject().value("ai_analysis"), row.value("ai_analysis"));
        QVERIFY(all.at(0).toObject().value("comment").isNull());
        QVERIFY(all.at(0).toObject().value("ai_analysis").isNull());
        QCOMPARE(all.at(0).toObject().value("rating").toInt(), 5);
    }

    void unknownCodesAre404_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("unknown token") << QByteArray("/feedback/00000000-0000-4000-8000-000000000000") << QByteArray("GET");
        QTest::newRow("post to unknown token") << QByteArray("/feedback/00000000-0000-4000-8000-000000000000") << QByteArray("POST");
        QTest::newRow("not a token") << QByteArray("/feedback/table-1") << QByteArray("GET");
        QTest::newRow("escaped markup") << QByteArray("/feedback/%3Cb%3Ehi%3C%2Fb%3E") << QByteArray("GET");
        QTest::newRow("deeper path") << QByteArray("/feedback/00000000-0000-4000-8000-000000000000/x") << QByteArray("GET");
        QTest::newRow("no token") << QByteArray("/feedback/") << QByteArray("GET");
    }

    void unknownCodesAre404()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, method);
        const auto reply = m_server.request(method, target, method == "POST" ? QByteArray("rating=5") : QByteArray(), formHeaders);
        QCOMPARE(reply.status, 404);
        QVERIFY(reply.header("Content-Type").startsWith("text/html"));
        QVERIFY(!reply.body.contains("<b>"));
        QCOMPARE(feed().size(), 3);
    }

    void badInputIsRefusedWithAReason_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("reason");
        const QByteArray form = "application/x-www-form-urlencoded";
        QTest::newRow("no rating") << QByteArray("comment=nice") << form << "choose a rating";
        QTest::newRow("rating 0") << QByteArray("rating=0") << form << "from 1 to 5";
        QTest::newRow("rating 6") << QByteArray("rating=6") << form << "from 1 to 5";
        QTest::newRow("rating -1") << QByteArray("rating=-1") << form << "from 1 to 5";
        QTest::newRow("rating 4.5") << QByteArray("rating=4.5") << form << "from 1 to 5";
        QTest::newRow("rating text") << QByteArray("rating=five") << form << "from 1 to 5";
        QTest::newRow("rating twice") << QByteArray("rating=5&rating=1") << form << "sent twice";
        QTest::newRow("comment too long") << "rating=3&comment=" + QByteArray(2001, 'a') << form << "too long";
        QTest::newRow("comment too long in letters") << "rating=3&comment=" + QUrl::toPercentEncoding(QString(2001, QChar(0x0436))) << form << "too long";
        QTest::newRow("broken escape") << QByteArray("rating=5&comment=%zz") << form << "malformed";
        QTest::newRow("cut escape") << QByteArray("rating=5&comment=%4") << form << "malformed";
        QTest::newRow("not UTF-8") << QByteArray("rating=5&comment=%FF%FE") << form << "UTF-8";
        QTest::newRow("field without value") << QByteArray("rating") << form << "malformed";
        QTest::newRow("control character") << QByteArray("rating=5&comment=a%00b") << form << "control character";
        QTest::newRow("JSON body") << QByteArray("{\"rating\":5}") << QByteArray("application/json") << "x-www-form-urlencoded";
        QTest::newRow("no content type") << QByteArray("rating=5") << QByteArray() << "x-www-form-urlencoded";
        QTest::newRow("reason with markup") << QByteArray("rating=%3Cb%3E") << form << "&quot;&lt;b&gt;&quot;";
    }

    void badInputIsRefusedWithAReason()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, reason);
        PDevServerLauncher::Headers headers;
        if (!contentType.isEmpty())
            headers.append({"Content-Type", contentType});
        const auto reply = m_server.request("POST", m_page, body, headers);
        QCOMPARE(reply.status, 400);
        QVERIFY(reply.header("Content-Type").startsWith("text/html"));
        const QString html = QString::fromUtf8(reply.body);
        QVERIFY2(html.contains(reason), qPrintable(html.right(400)));
        QVERIFY(!html.contains(QStringLiteral("<b>")));
        QVERIFY(html.contains(QStringLiteral("href=\"") + QString::fromUtf8(m_page) + '"'));
        QCOMPARE(feed().size(), 3);
    }

    void exactlyTheLongestCommentIsAccepted()
    {
        const QString letters(2000, QChar(0x0436));
        QCOMPARE(m_server.request("POST", m_page, "rating=4&comment=" + QUrl::toPercentEncoding(letters), formHeaders).status, 200);
        QCOMPARE(feed().at(0).toObject().value("comment").toString(), letters);
        QCOMPARE(m_server.request("PUT", m_page, "rating=4", formHeaders).status, 405);
    }
};

P_TEST_GUILESS_MAIN(TestGuestPage)
#include "test_guest_page.moc"
