#include "app/app_config.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/qr_codes/domain/table_auto_label.h"
#include "app/features/qr_codes/domain/table_model.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"

#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

TableModel table(const QString &label, const QString &token = u"5f0c7a2e-8f7b-4d6e-9a51-2b3c4d5e6f70"_s)
{
    return TableModel(u"id-"_s + label, u"restaurant"_s, label, token, PUtcTimestamp());
}

QList<TableModel> tablesLabelled(const QStringList &labels)
{
    QList<TableModel> list;
    for (const QString &label : labels)
        list.append(table(label));
    return list;
}

} // namespace

// The table record, its guest link and the numbering of automatic table labels.
class TestTableModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAndWritesItsRow()
    {
        const QJsonObject row{{"id", "t1"}, {"restaurant_id", "r1"}, {"label", "Table 4"},
                              {"qr_code_token", "5f0c7a2e-8f7b-4d6e-9a51-2b3c4d5e6f70"},
                              {"created_at", "2026-01-02T03:04:05.123456+00:00"}};
        const TableModel model = TableModel::fromJson(row);
        QCOMPARE(model.id(), u"t1"_s);
        QCOMPARE(model.restaurantId(), u"r1"_s);
        QCOMPARE(model.label(), u"Table 4"_s);
        QCOMPARE(model.qrCodeToken(), u"5f0c7a2e-8f7b-4d6e-9a51-2b3c4d5e6f70"_s);
        QCOMPARE(model.createdAt().microsecondsSinceEpoch() % 1000000, qint64(123456));
        QCOMPARE(TableModel::fromJson(model.toJson()), model);
        QCOMPARE(model.toJson().value("created_at").toString(), u"2026-01-02T03:04:05.123456Z"_s);
        QCOMPARE(qHash(TableModel::fromJson(model.toJson())), qHash(model));
    }

    void badRowsFail_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is left out
        QTest::addColumn<QString>("typeName");
        for (const char *key : {"id", "restaurant_id", "label", "qr_code_token", "created_at"}) {
            QTest::addRow("%s missing", key) << QString::fromLatin1(key) << QJsonValue(QJsonValue::Undefined) << u"TypeError"_s;
            QTest::addRow("%s a number", key) << QString::fromLatin1(key) << QJsonValue(5) << u"TypeError"_s;
            QTest::addRow("%s null", key) << QString::fromLatin1(key) << QJsonValue(QJsonValue::Null) << u"TypeError"_s;
        }
        QTest::newRow("created_at unreadable") << u"created_at"_s << QJsonValue(u"tomorrow"_s) << u"FormatException"_s;
    }

    void badRowsFail()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, typeName);
        QJsonObject row = table(u"Table 1"_s).toJson();
        if (value.isUndefined())
            row.remove(key);
        else
            row.insert(key, value);
        try {
            TableModel::fromJson(row);
            QFAIL("the row was accepted");
        } catch (const PException &error) {
            QCOMPARE(error.typeName(), typeName);
        }
    }

    void equalityCoversEveryField()
    {
        const TableModel base(u"a"_s, u"r"_s, u"Table 1"_s, u"t"_s, PUtcTimestamp::fromMicrosecondsSinceEpoch(1));
        QCOMPARE(base, TableModel(u"a"_s, u"r"_s, u"Table 1"_s, u"t"_s, PUtcTimestamp::fromMicrosecondsSinceEpoch(1)));
        QVERIFY(base != TableModel(u"b"_s, u"r"_s, u"Table 1"_s, u"t"_s, PUtcTimestamp::fromMicrosecondsSinceEpoch(1)));
        QVERIFY(base != TableModel(u"a"_s, u"s"_s, u"Table 1"_s, u"t"_s, PUtcTimestamp::fromMicrosecondsSinceEpoch(1)));
        QVERIFY(base != TableModel(u"a"_s, u"r"_s, u"Table 2"_s, u"t"_s, PUtcTimestamp::fromMicrosecondsSinceEpoch(1)));
        QVERIFY(base != TableModel(u"a"_s, u"r"_s, u"Table 1"_s, u"u"_s, PUtcTimestamp::fromMicrosecondsSinceEpoch(1)));
        QVERIFY(base != TableModel(u"a"_s, u"r"_s, u"Table 1"_s, u"t"_s, PUtcTimestamp::fromMicrosecondsSinceEpoch(2)));
    }

    void qrUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        const QString token = u"5f0c7a2e-8f7b-4d6e-9a51-2b3c4d5e6f70"_s;
        QTest::newRow("secure base without port") << u"https://feedback.parlivo.app"_s << token
                                                  << u"https://feedback.parlivo.app/feedback/"_s + token;
        QTest::newRow("explicit port 8080") << u"https://feedback.parlivo.app:8080"_s << token
                                            << u"https://feedback.parlivo.app:8080/feedback/"_s + token;
        QTest::newRow("https with its own port 443") << u"https://feedback.parlivo.app:443"_s << token
                                                     << u"https://feedback.parlivo.app/feedback/"_s + token;
        QTest::newRow("http with its own port 80") << u"http://feedback.parlivo.app:80"_s << token
                                                   << u"http://feedback.parlivo.app/feedback/"_s + token;
        QTest::newRow("https with port 80 keeps it") << u"https://feedback.parlivo.app:80"_s << token
                                                     << u"https://feedback.parlivo.app:80/feedback/"_s + token;
        QTest::newRow("http with port 443 keeps it") << u"http://feedback.parlivo.app:443"_s << token
                                                     << u"http://feedback.parlivo.app:443/feedback/"_s + token;
        QTest::newRow("path, query, fragment and user of the base are ignored")
            << u"https://user:secret@feedback.parlivo.app/app/?x=1#top"_s << token
            << u"https://feedback.parlivo.app/feedback/"_s + token;
        QTest::newRow("the local backend") << u"http://127.0.0.1:54321"_s << token
                                           << u"http://127.0.0.1:54321/feedback/"_s + token;
        QTest::newRow("IPv6 host") << u"http://[::1]:54321"_s << token << u"http://[::1]:54321/feedback/"_s + token;
        QTest::newRow("IPv6 host, default port") << u"https://[2001:db8::7]/x"_s << token
                                                 << u"https://[2001:db8::7]/feedback/"_s + token;
        QTest::newRow("letter case of scheme and host") << u"HTTPS://Feedback.Parlivo.APP"_s << token
                                                        << u"https://feedback.parlivo.app/feedback/"_s + token;
        QTest::newRow("international host in ASCII form") << u"https://bücher.example"_s << u"t"_s
                                                          << u"https://xn--bcher-kva.example/feedback/t"_s;
        QTest::newRow("token is one encoded path segment") << u"https://feedback.parlivo.app"_s << u"a/b?c#d e%"_s
                                                           << u"https://feedback.parlivo.app/feedback/a%2Fb%3Fc%23d%20e%25"_s;
    }

    void qrUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(table(u"Table 1"_s, token).qrUrl(QUrl(base)), expected);
        // The link reads back as the same token.
        const QUrl link(expected);
        QCOMPARE(link.path(QUrl::FullyDecoded), u"/feedback/"_s + token);
    }

    void guestFeedbackBaseIsTheBuildSettingUnlessOverridden()
    {
        ProviderContainer defaults;
        QCOMPARE(defaults.read(guestFeedbackBaseUrlProvider), QUrl(QString::fromUtf8(ParlivoConfig::feedbackBaseUrl)));
        QVERIFY(defaults.read(guestFeedbackBaseUrlProvider).isValid());
        ProviderContainer overridden({guestFeedbackBaseUrlProvider.overrideWithValue(QUrl(u"http://127.0.0.1:9"_s))});
        QCOMPARE(table(u"Table 1"_s, u"t"_s).qrUrl(overridden.read(guestFeedbackBaseUrlProvider)),
                 u"http://127.0.0.1:9/feedback/t"_s);
    }

    void autoLabelWords()
    {
        QCOMPARE(tableAutoLabelWords(), (QStringList{u"Stůl"_s, u"Bord"_s, u"Tafel"_s, u"Table"_s, u"Tisch"_s,
                                                     u"Τραπέζι"_s, u"Tavolo"_s, u"Stolik"_s, u"Mesa"_s, u"Стол"_s}));
    }

    void nextAutoTableNumber_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("no tables") << QStringList{} << qint64(1);
        QTest::newRow("only trimmed exact matches count")
            << QStringList{u"Table 3"_s, u"  Tisch 7  "_s, u"Table"_s, u"Table 2b"_s, u"table 9"_s, u"Table3"_s,
                           u"Stolik 4"_s}
            << qint64(8);
        QTest::newRow("leading zeros") << QStringList{u"Table 007"_s} << qint64(8);
        QTest::newRow("twenty nines are skipped") << QStringList{u"Table 99999999999999999999"_s, u"Table 2"_s} << qint64(3);
        QTest::newRow("the largest 64-bit number cannot be followed: skipped")
            << QStringList{u"Table 9223372036854775807"_s, u"Table 5"_s} << qint64(6);
        QTest::newRow("one below the largest: the largest")
            << QStringList{u"Table 9223372036854775806"_s} << std::numeric_limits<qint64>::max();
        QTest::newRow("a custom prefix never counts") << QStringList{u"Booth 12"_s, u"Terrace 3"_s} << qint64(1);
        QTest::newRow("gaps are not filled") << QStringList{u"Table 1"_s, u"Table 5"_s} << qint64(6);
        QTest::newRow("every language counts")
            << QStringList{u"Stůl 2"_s, u"Bord 3"_s, u"Tafel 4"_s, u"Τραπέζι 12"_s, u"Tavolo 5"_s, u"Mesa 6"_s,
                           u"Стол 11"_s}
            << qint64(13);
        QTest::newRow("several blanks and tabs") << QStringList{u"Table \t 4"_s} << qint64(5);
        QTest::newRow("a no-break space is white space") << QStringList{u"Table\u00A09"_s} << qint64(10);
        QTest::newRow("a line break after the number is trimmed") << QStringList{u"Table 4\n"_s} << qint64(5);
        QTest::newRow("only ASCII digits") << QStringList{u"Table \u0663"_s, u"Table ４"_s} << qint64(1);
        QTest::newRow("signs are not numbers") << QStringList{u"Table -4"_s, u"Table +4"_s} << qint64(1);
        QTest::newRow("Table 0") << QStringList{u"Table 0"_s} << qint64(1);
        QTest::newRow("word inside another word") << QStringList{u"MyTable 3"_s, u"Tables 3"_s} << qint64(1);
    }

    void nextAutoTableNumber()
    {
        QFETCH(QStringList, labels);
        QFETCH(qint64, expected);
        QCOMPARE(::nextAutoTableNumber(tablesLabelled(labels)), expected);
    }

    void autoTableLabels_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Table from 3, three") << u"Table"_s << qint64(3) << qint64(3)
                                             << QStringList{u"Table 3"_s, u"Table 4"_s, u"Table 5"_s};
        QTest::newRow("Table from 4, three") << u"Table"_s << qint64(4) << qint64(3)
                                             << QStringList{u"Table 4"_s, u"Table 5"_s, u"Table 6"_s};
        QTest::newRow("the prefix as given") << u" Tisch"_s << qint64(1) << qint64(1) << QStringList{u" Tisch 1"_s};
        QTest::newRow("none") << u"Table"_s << qint64(1) << qint64(0) << QStringList{};
        QTest::newRow("negative count: none") << u"Table"_s << qint64(1) << qint64(-2) << QStringList{};
        QTest::newRow("up to the largest number")
            << u"Table"_s << std::numeric_limits<qint64>::max() - 1 << qint64(2)
            << QStringList{u"Table 9223372036854775806"_s, u"Table 9223372036854775807"_s};
    }

    void autoTableLabels()
    {
        QFETCH(QString, prefix);
        QFETCH(qint64, start);
        QFETCH(qint64, count);
        QFETCH(QStringList, expected);
        QCOMPARE(::autoTableLabels(prefix, start, count), expected);
    }

    void autoTableLabelsPastTheLargestNumberFail()
    {
        for (const qint64 count : {qint64(3), std::numeric_limits<qint64>::max()}) {
            try {
                ::autoTableLabels(u"Table"_s, std::numeric_limits<qint64>::max() - 1, count);
                QFAIL("labels past the largest number were built");
            } catch (const PStateError &error) {
                QVERIFY(error.message().contains(u"9223372036854775807"_s));
            }
        }
    }
};

P_TEST_GUILESS_MAIN(TestTableModel)
#include "test_table_model.moc"
