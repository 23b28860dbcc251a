// The fake backend answers as the local backend does for what the screen and notifier tests use:
// sign-in, the row policies of the tables, the query string (filters, order, paging, counts, single
// objects), the constraints and cascades, the RPC functions, the issue theme, the weekly summary,
// the mailed links, the account functions, the demo data and public storage.

#include "support/fake_backend.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QImage>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Two owners; the first has a restaurant with two tables and five feedbacks a…e, where b and e were
// left at the same moment:
//   a  5 ★  1 h ago  tag food              "Lovely pasta"
//   e  4 ★  2 h ago                        "Nice evening"
//   b  2 ★  2 h ago  negative tag service  "Slow waiter"          table 1
//   c  3 ★  3 h ago  analysis: drinks mixed
//   d  1 ★  4 h ago  analysis: service negative                   table 1
struct Seeded
{
    // Each Seeded owns a fresh backend, so rows, tokens and settings written by one test never
    // reach another.
    PFakeBackend backend;
    QString ownerId;
    QString token;
    QString otherToken;
    QString restaurantId;
    QString otherRestaurantId;
    QString table1;
    QString table2;
    // Taken once, before any row is made, so every ago() and every {Nh} placeholder in expand()
    // works from the same instant. That is what puts b and e at exactly the same created_at, and
    // what lets created_at=eq or gte filters built from {2h} match those rows exactly.
    PUtcTimestamp now = PUtcTimestamp::now();

    // The order matters: restaurants need the owners' ids, tables need restaurantId, and
    // feedback() reads restaurantId, so the feedback rows must come last.
    Seeded()
    {
        // createOwner answers like a sign-in: the user's id sits under "user", the session token
        // under "access_token".
        const QJsonObject owner = backend.createOwner(PFakeBackend::uniqueEmail(u"ana"_s));
        ownerId = owner.value("user").toObject().value("id").toString();
        token = owner.value("access_token").toString();
        // The second owner is only used from the outside: its token and its restaurant are what
        // the cross-owner refusals below are tested with.
        const QJsonObject other = backend.createOwner(PFakeBackend::uniqueEmail(u"ben"_s));
        otherToken = other.value("access_token").toString();
        restaurantId = backend.insertRestaurant(ownerId, u"Aurora"_s).value("id").toString();
        otherRestaurantId =
            backend.insertRestaurant(other.value("user").toObject().value("id").toString(), u"Borealis"_s).value("id").toString();
        // Only b and d get table1; table2 stays empty and is used by restWrites as the target of a
        // one-row PATCH.
        table1 = backend.insertRow(u"restaurant_tables"_s, {{"restaurant_id", restaurantId}, {"label", "Table 1"}}).value("id").toString();
        table2 = backend.insertRow(u"restaurant_tables"_s, {{"restaurant_id", restaurantId}, {"label", "Table 2"}}).value("id").toString();
        // Hours ago 1, 2, 2, 3 and 4 give the newest-first order a, e, b, c, d. The tie between e
        // and b at 2 h is broken by id, and e's id sorts after b's, so e comes first in descending
        // order.
        feedback(u"a"_s, 5, 1, {{"tags", QJsonArray{"food"}}, {"comment", "Lovely pasta"}});
        feedback(u"e"_s, 4, 2, {{"comment", "Nice evening"}});
        feedback(u"b"_s, 2, 2, {{"negative_tags", QJsonArray{"service"}}, {"comment", "Slow waiter"}, {"table_id", table1}});
        feedback(u"c"_s, 3, 3, {{"ai_analysis", analysis(u"drinks"_s, u"mixed"_s, u"Cocktails were watery"_s)}});
        feedback(u"d"_s, 1, 4, {{"ai_analysis", analysis(u"service"_s, u"negative"_s, u"We waited forever"_s)}, {"table_id", table1}});
    }

    // Builds a fixed, well-formed UUID whose last group is ten zeros and the name written twice,
    // e.g. "b" gives …0000000000bb. Fixed ids make order=id.asc yield "abcde" and make every id
    // tie-break predictable.
    static QString id(const QString &name) { return u"00000000-0000-4000-8000-0000000000"_s + name + name; }
    // Inverse of id() for one-letter names: the last character of the id, e.g. …0000000000bb gives
    // "b".
    static QString name(const QString &id) { return id.right(1); }
    // With hours 2 this is the ISO form of now minus two hours, the exact created_at of b and e.
    QString ago(int hours) const { return (now - std::chrono::hours(hours)).toIsoString(); }

    // An ai_analysis value holding exactly one category, marked as mentioned, with the given
    // polarity and evidence text.
    static QJsonObject analysis(const QString &category, const QString &polarity, const QString &evidence)
    {
        return {{"categories", QJsonObject{{category, QJsonObject{{"mentioned", true}, {"polarity", polarity}, {"evidence", evidence}}}}}};
    }

    // The caller's fields are taken by value and then overwritten: id, restaurant_id, rating and
    // created_at always come from the arguments, even if the caller put them in fields.
    void feedback(const QString &name, int rating, int hoursAgo, QJsonObject fields)
    {
        fields.insert("id", id(name));
        fields.insert("restaurant_id", restaurantId);
        fields.insert("rating", rating);
        fields.insert("created_at", ago(hoursAgo));
        backend.insertRow(u"feedbacks"_s, fields);
    }

    // {restaurant}, {other}, {table1}, {b}, {2h} … in a path or value, as the seeded rows have them.
    QString expand(QString text) const
    {
        // Plain text replacement, so a placeholder is replaced wherever it occurs: in a path, in a
        // query value or inside a JSON string.
        text.replace(u"{restaurant}"_s, restaurantId).replace(u"{other}"_s, otherRestaurantId).replace(u"{table1}"_s, table1);
        // {a} … {e} become the full fixed ids of the seeded feedback rows.
        for (const QString &row : {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s})
            text.replace(u"{%1}"_s.arg(row), id(row));
        // {1h} … {4h} become percent-encoded timestamps, so they survive as query-string values.
        // JSON callers such as feedPage must decode them again.
        for (int hours = 1; hours <= 4; ++hours)
            text.replace(u"{%1h}"_s.arg(hours), QString::fromLatin1(QUrl::toPercentEncoding(ago(hours))));
        return text;
    }

    // Serialises the object, runs the text replacement over the JSON text and parses it back.
    // Every string value, at any depth, gets its placeholders replaced; the keys are replaced too.
    QJsonObject expand(const QJsonObject &object) const
    {
        return QJsonDocument::fromJson(expand(QString::fromUtf8(QJsonDocument(object).toJson())).toUtf8()).object();
    }

    // Maps the test's caller names to tokens. Any other name, such as "anon", gives an empty
    // QString, which the calls treat as a caller without a token.
    QString tokenOf(const QString &who) const
    {
        return who == u"owner" ? token : who == u"other" ? otherToken : who == u"forged" ? u"forged-token"_s : QString();
    }

    // Concatenates the one-letter names of the rows in the order the reply gives them, so a reply
    // compares directly to a string such as "aeb".
    static QString names(const QJsonArray &rows)
    {
        QString result;
        for (const QJsonValue &row : rows)
            result += name(row.toObject().value("id").toString());
        return result;
    }
};

} // namespace

// Every test builds its own PFakeBackend, directly or through Seeded, so the order in which the
// tests run does not matter.
class TestFakeBackend : public QObject
{
    Q_OBJECT

private slots:
    // An empty code means the reply object carries no "code" field; toString() of the missing
    // value then gives "".
    void passwordSignIn_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The password must be the one createOwner gives by default: the other account tests sign
        // in with the same "secret-123".
        QTest::newRow("right password") << "secret-123" << 200 << "";
        QTest::newRow("wrong password") << "secret-124" << 400 << "invalid_credentials";
    }

    // The sign-in sends the e-mail in upper case, so a pass also shows that addresses are matched
    // without regard to case.
    void passwordSignIn()
    {
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, code);
        PFakeBackend backend;
        const QString email = PFakeBackend::uniqueEmail();
        backend.createOwner(email);
        // The grant type goes in the query string and the credentials in the JSON body, as a
        // password sign-in is posted.
        const PFakeBackend::Reply reply = backend.call("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                                       {{"email", email.toUpper()}, {"password", password}});
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object().value(QStringLiteral("code")).toString(), code);
        // Only a successful sign-in has a token to try: it must open /auth/v1/user and show the
        // address as it was created, not as it was typed.
        if (status == 200) {
            const QString token = reply.object().value(QStringLiteral("access_token")).toString();
            QCOMPARE(backend.call("GET", QStringLiteral("/auth/v1/user"), {}, token).object().value("email").toString(),
                     email);
        }
    }

    // The filters, order and paging of the query string, on the feedback rows the owner may see.
    void restQueries_data()
    {
        // Each query runs against the five seeded feedback rows, and the expected rows are written
        // as their one-letter names in reply order.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("rows");
        QTest::newRow("every row of the own restaurants") << "order=id.asc" << "abcde";
        QTest::newRow("eq") << "rating=eq.5" << "a";
        // Ratings 1 and 2 are d and b; ascending rating gives "db".
        QTest::newRow("in") << "rating=in.(1,2)&order=rating.asc" << "db";
        // Excluding 1, 2 and 3 leaves e (4) and a (5).
        QTest::newRow("not in") << "rating=not.in.(1,2,3)&order=rating.asc" << "ea";
        // gte includes the 2 h rows: a at 1 h, then e and b at 2 h, with id descending putting e
        // before b.
        QTest::newRow("time from") << "created_at=gte.{2h}&order=created_at.desc,id.desc" << "aeb";
        // lt excludes both 2 h rows, leaving c (3 h) and d (4 h), newest first.
        QTest::newRow("time before") << "created_at=lt.{2h}&order=created_at.desc" << "cd";
        // A keyset page after the pair (2 h, b): rows strictly later in time, or at the same time
        // with a greater id. That gives e (same time, larger id) and then a (1 h) in ascending
        // order.
        QTest::newRow("keyset after a pair")
            << "created_at=gte.{2h}&or=(created_at.gt.\"{2h}\",and(created_at.eq.\"{2h}\",id.gt.\"{b}\"))"
               "&order=created_at.asc,id.asc"
            << "ea";
        // Only c and d have no comment; ascending rating puts d (1) before c (3).
        QTest::newRow("is null") << "comment=is.null&order=rating.asc" << "dc";
        // ilike ignores case and * stands for any run of characters, so only "Slow waiter"
        // matches.
        QTest::newRow("ilike") << "comment=ilike.*WAITER*" << "b";
        // restQueries sends table1's id upper-cased, so the match must not depend on the id's
        // case. It finds b and d, and descending id gives "db".
        QTest::newRow("uuid in any case") << "table_id=eq.{table1}&order=id.desc" << "db";
        // a, c and e have no table and come first, ordered among themselves by id; then the table1
        // rows b and d.
        QTest::newRow("nulls first, then by id") << "order=table_id.asc.nullsfirst,id.asc" << "acebd";
        // Without nullsfirst, descending order still puts the nulls first: e, c, a by descending
        // id, then d and b.
        QTest::newRow("descending puts nulls first") << "order=table_id.desc,id.desc" << "ecadb";
        // Skip one row and take two of the id-ordered a…e: b and c.
        QTest::newRow("limit and offset") << "order=id.asc&limit=2&offset=1" << "bc";
        // "range=" is not sent as a parameter: restQueries turns it into a Range header "3-9".
        // Counting from zero, the range starts at d, and only d and e exist.
        QTest::newRow("range header") << "order=id.asc&range=3-9" << "de";
    }

    // The whole query string is expanded first, so the {2h} and {b} placeholders in the data rows
    // become real values.
    void restQueries()
    {
        QFETCH(QString, query);
        QFETCH(QString, rows);
        Seeded seeded;
        PHeaderList headers;
        // {table1} is replaced with the upper-case id before expand() runs; otherwise expand()
        // would insert the id in its stored case.
        QString text = seeded.expand(QString(query).replace(u"{table1}"_s, seeded.table1.toUpper()));
        // Moves a trailing "&range=…" into a Range header. The value starts 7 characters after the
        // match, the length of "&range=", and the query is cut before the match.
        if (text.contains(u"range="_s)) {
            const qsizetype at = text.indexOf(u"&range="_s);
            headers << qMakePair(QByteArray("Range"), text.mid(at + 7).toLatin1());
            text = text.left(at);
        }
        // Every query reads as the first owner, so the second owner's restaurant contributes no
        // rows.
        const PFakeBackend::Reply reply = seeded.backend.call("GET", u"/rest/v1/feedbacks?"_s + text, {}, seeded.token, headers);
        QCOMPARE(reply.status, 200);
        QCOMPARE(Seeded::names(reply.array()), rows);
    }

    // Statuses, codes and counts as the gateway answers them, for the owner, another owner, an
    // anonymous caller and a token the backend never issued.
    void restAnswers_data()
    {
        // The data rows describe one call each, including the caller (by name for tokenOf) and one
        // optional extra header written as "Name: value".
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("contentRange");
        const QJsonObject none;
        // limit=2 of the owner's five rows gives "0-1/5": the first and second row, and the exact
        // total.
        QTest::newRow("exact count")
            << QByteArray("GET") << "/rest/v1/feedbacks?select=id&order=id.asc&limit=2" << none << "owner"
            << QByteArray("Prefer: count=exact") << 200 << "" << "0-1/5";
        QTest::newRow("count without rows") << QByteArray("HEAD") << "/rest/v1/feedbacks?rating=eq.6" << none << "owner"
                                            << QByteArray("Prefer: count=exact") << 200 << "" << "*/0";
        // One matching row, asked for as a single object, gives the range "0-0" with an unknown
        // total.
        QTest::newRow("single object") << QByteArray("GET") << "/rest/v1/feedbacks?rating=eq.5" << none << "owner"
                                       << QByteArray("Accept: application/vnd.pgrst.object+json") << 200 << "" << "0-0/*";
        // No matching row cannot be answered as a single object: 406.
        QTest::newRow("single object of none") << QByteArray("GET") << "/rest/v1/feedbacks?rating=eq.6" << none << "owner"
                                               << QByteArray("Accept: application/vnd.pgrst.object+json") << 406 << "PGRST116" << "";
        QTest::newRow("unknown operator") << QByteArray("GET") << "/rest/v1/feedbacks?rating=about.5" << none << "owner"
                                          << QByteArray() << 400 << "PGRST100" << "";
        QTest::newRow("unknown column") << QByteArray("GET") << "/rest/v1/feedbacks?colour=eq.red" << none << "owner"
                                        << QByteArray() << 400 << "42703" << "";
        QTest::newRow("not an id") << QByteArray("GET") << "/rest/v1/feedbacks?id=eq.nope" << none << "owner" << QByteArray()
                                   << 400 << "22P02" << "";
        QTest::newRow("unknown table") << QByteArray("GET") << "/rest/v1/guests" << none << "owner" << QByteArray() << 404
                                       << "PGRST205" << "";
        QTest::newRow("update without a filter") << QByteArray("PATCH") << "/rest/v1/restaurants" << QJsonObject{{"name", "X"}}
                                                 << "owner" << QByteArray() << 400 << "21000" << "";
        // {owner} is not known to expand(); restAnswers puts the real owner id in its place before
        // the call.
        QTest::newRow("unknown column written") << QByteArray("POST") << "/rest/v1/restaurants"
                                                << QJsonObject{{"owner_id", "{owner}"}, {"colour", "red"}} << "owner"
                                                << QByteArray() << 400 << "PGRST204" << "";
        // No token at all: 401 with code 42501, while a token the backend never issued gets
        // PGRST301 instead.
        QTest::newRow("anonymous read") << QByteArray("GET") << "/rest/v1/restaurants" << none << "anon" << QByteArray() << 401
                                        << "42501" << "";
        QTest::newRow("forged token") << QByteArray("GET") << "/rest/v1/restaurants" << none << "forged" << QByteArray() << 401
                                      << "PGRST301" << "";
        // Needs seedPublicRows (restAnswers always calls it): seven app_urls rows, "0-6", readable
        // with no token.
        QTest::newRow("public rows for anyone") << QByteArray("GET") << "/rest/v1/app_urls" << none << "anon" << QByteArray()
                                                << 200 << "" << "0-6/*";
        // The second owner writing into the first owner's restaurant is refused with 403, not
        // hidden.
        QTest::newRow("a table in another's restaurant")
            << QByteArray("POST") << "/rest/v1/restaurant_tables" << QJsonObject{{"restaurant_id", "{restaurant}"}, {"label", "T"}}
            << "other" << QByteArray() << 403 << "42501" << "";
        QTest::newRow("a design in another's restaurant")
            << QByteArray("POST") << "/rest/v1/restaurant_qr_designs" << QJsonObject{{"restaurant_id", "{restaurant}"}} << "other"
            << QByteArray() << 403 << "42501" << "";
        QTest::newRow("a preset without a name")
            << QByteArray("POST") << "/rest/v1/restaurant_feedback_filter_presets" << QJsonObject{{"restaurant_id", "{restaurant}"}}
            << "owner" << QByteArray() << 400 << "23502" << "";
        // 201 characters in a restaurant name breaks a check constraint, code 23514.
        QTest::newRow("a name too long")
            << QByteArray("POST") << "/rest/v1/restaurants" << QJsonObject{{"owner_id", "{owner}"}, {"name", QString(201, u'x')}}
            << "owner" << QByteArray() << 400 << "23514" << "";
        QTest::newRow("guests' feedback is not written by owners")
            << QByteArray("POST") << "/rest/v1/feedbacks" << QJsonObject{{"restaurant_id", "{restaurant}"}, {"rating", 5}}
            << "owner" << QByteArray() << 403 << "42501" << "";
        QTest::newRow("another's feedback is not deleted")
            << QByteArray("DELETE") << "/rest/v1/feedbacks?id=eq.{a}&select=id" << none << "other"
            << QByteArray("Prefer: return=representation") << 200 << "" << "*/*";
        // An upsert may name only the caller's own restaurant as the selection; pointing it at the
        // second owner's is refused outright.
        QTest::newRow("the selection names the own restaurant only")
            << QByteArray("POST") << "/rest/v1/user_settings?on_conflict=user_id"
            << QJsonObject{{"user_id", "{owner}"}, {"selected_restaurant_id", "{other}"}} << "owner"
            << QByteArray("Prefer: resolution=merge-duplicates") << 403 << "42501" << "";
    }

    // The checks run on a fully seeded backend plus the public rows; the body, the path and the
    // token are all prepared from the data row's placeholders and caller name.
    void restAnswers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, who);
        QFETCH(QByteArray, header);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, contentRange);
        Seeded seeded;
        seeded.backend.seedPublicRows();
        PHeaderList headers;
        // Splits "Prefer: count=exact" into the name before the colon and the value two characters
        // after it, skipping the colon and the space.
        if (!header.isEmpty())
            headers << qMakePair(header.left(header.indexOf(':')), header.mid(header.indexOf(':') + 2));
        QJsonObject expanded = seeded.expand(body);
        // Puts the real id into whichever of owner_id or user_id carries the {owner} placeholder;
        // owner_id wins if both are present.
        if (expanded.value("owner_id") == QJsonValue("{owner}") || expanded.value("user_id") == QJsonValue("{owner}"))
            expanded.insert(expanded.contains("owner_id") ? "owner_id" : "user_id", seeded.ownerId);
        // A snapshot of the feedback rows, compared after the call: neither a refused call nor a
        // DELETE in these rows may change them.
        const QList<QJsonObject> feedbacksBefore = seeded.backend.rows(u"feedbacks"_s);
        const PFakeBackend::Reply reply =
            seeded.backend.call(method, seeded.expand(path), expanded, seeded.tokenOf(who), headers);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.object().value("code").toString(), code);
        // An empty expected Content-Range means the header is not checked at all, not that it must
        // be missing.
        if (!contentRange.isEmpty())
            QCOMPARE(QString::fromLatin1(reply.header("Content-Range")), contentRange);
        if (status >= 400 || method == "DELETE")
            QCOMPARE(seeded.backend.rows(u"feedbacks"_s), feedbacksBefore);
    }

    // A write answers with what it wrote; an upsert that only updates answers 200; a write asked
    // as a single object that is not one changes nothing.
    void restWrites()
    {
        // The first owner has no settings row yet, so the first upsert creates one and the second
        // only updates it.
        Seeded seeded;
        PFakeBackend &backend = seeded.backend;
        // Merging on conflict, and returning the written row, so the test can read its defaults
        // and its updated_at.
        const PHeaderList upsert{{"Prefer", "resolution=merge-duplicates,return=representation"}};
        const QString path = u"/rest/v1/user_settings?on_conflict=user_id&select=*"_s;
        // A created row answers 201 and carries the defaults, such as 540 for
        // weekly_summary_time_minutes.
        const PFakeBackend::Reply created = backend.call("POST", path, {{"user_id", seeded.ownerId}}, seeded.token, upsert);
        QCOMPARE(created.status, 201);
        QCOMPARE(created.array().first().toObject().value("weekly_summary_time_minutes").toInt(), 540);
        // The same user_id a second time merges into the existing row, and the status drops to
        // 200. The restaurant id is sent upper-cased and must be stored in its usual case.
        const PFakeBackend::Reply updated =
            backend.call("POST", path, {{"user_id", seeded.ownerId}, {"selected_restaurant_id", seeded.restaurantId.toUpper()}},
                         seeded.token, upsert);
        QCOMPARE(updated.status, 200);
        QCOMPARE(backend.settingsRow(seeded.ownerId)->value("selected_restaurant_id").toString(), seeded.restaurantId);
        // A missing or unparsable updated_at becomes a default timestamp, so the comparison below
        // fails instead of dereferencing an empty optional.
        const auto updatedAt = [](const PFakeBackend::Reply &reply) {
            return PUtcTimestamp::parse(reply.array().first().toObject().value("updated_at").toString()).value_or(PUtcTimestamp());
        };
        QVERIFY(updatedAt(updated) > updatedAt(created));

        const PHeaderList single{{"Accept", "application/vnd.pgrst.object+json"}, {"Prefer", "return=representation"}};
        // The filter matches both seeded tables; asked for a single object, the PATCH is refused
        // with 406 and must not write either label.
        const PFakeBackend::Reply two = backend.call("PATCH", u"/rest/v1/restaurant_tables?restaurant_id=eq.%1"_s.arg(seeded.restaurantId),
                                                     {{"label", "Same"}}, seeded.token, single);
        QCOMPARE(two.status, 406);
        // The first restaurant_tables row keeps the label "Table 1", showing that the refused
        // PATCH left it untouched.
        QCOMPARE(backend.rows(u"restaurant_tables"_s).first().value("label").toString(), u"Table 1"_s);
        // Filtered by one id, the single-object PATCH writes one row and answers with that row as
        // an object, created_at included.
        const PFakeBackend::Reply one = backend.call("PATCH", u"/rest/v1/restaurant_tables?id=eq.%1"_s.arg(seeded.table2),
                                                     {{"label", "Window"}}, seeded.token, single);
        QCOMPARE(one.status, 200);
        QCOMPARE(one.object().value("label").toString(), u"Window"_s);
        QVERIFY(PUtcTimestamp::parse(one.object().value("created_at").toString()));
    }

    // Deleting a restaurant takes everything of it along and clears a selection of it; deleting a
    // table leaves its feedback without a table.
    void cascades()
    {
        // The cascade test first gives the restaurant one of everything that must go with it: a
        // selection, a summary row, and the seeded tables and feedback.
        Seeded seeded;
        PFakeBackend &backend = seeded.backend;
        // Selecting the restaurant first is what makes the cleared selection at the end
        // observable.
        backend.writeSettings(seeded.ownerId, {{"selected_restaurant_id", seeded.restaurantId}});
        backend.insertRow(u"ai_summaries"_s, {{"restaurant_id", seeded.restaurantId}, {"period_type", "weekly"},
                                              {"period_start", "2026-12-07"}, {"period_end", "2026-12-13"}});
        // A DELETE without a representation answers 204. b had table1, so its table_id must now be
        // null while the row itself stays.
        const PFakeBackend::Reply table = backend.call("DELETE", u"/rest/v1/restaurant_tables?id=eq.%1"_s.arg(seeded.table1), {},
                                                       seeded.token);
        QCOMPARE(table.status, 204);
        QVERIFY(backend.row(u"feedbacks"_s, Seeded::id(u"b"_s))->value("table_id").isNull());
        // The restaurant is deleted through its RPC, not through a REST DELETE; the same 204 is
        // expected.
        QCOMPARE(backend.rpc(u"delete_restaurant_with_billing_reconcile"_s, {{"p_restaurant_id", seeded.restaurantId}}, seeded.token)
                     .status,
                 204);
        // Every child table is checked for rows still naming the restaurant; the failing table's
        // name is printed.
        for (const QString &child : {u"restaurant_tables"_s, u"feedbacks"_s, u"ai_summaries"_s})
            QVERIFY2(backend.rows(child, u"restaurant_id"_s, seeded.restaurantId).isEmpty(), qPrintable(child));
        QVERIFY(backend.settingsRow(seeded.ownerId)->value("selected_restaurant_id").isNull());
        // Deleting a restaurant that no longer exists raises an error: 400 with code P0001.
        const PFakeBackend::Reply again =
            backend.rpc(u"delete_restaurant_with_billing_reconcile"_s, {{"p_restaurant_id", seeded.restaurantId}}, seeded.token);
        QCOMPARE(again.status, 400);
        QCOMPARE(again.object().value("code").toString(), u"P0001"_s);
    }

    // One page of the feed: newest first, the filters ANDed, the next page strictly after the cursor.
    void feedPage_data()
    {
        // Each row gives RPC arguments with placeholders, and the expected feed page as one-letter
        // names, newest first.
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("rows");
        // No filter: a (1 h), then e and b at 2 h with e first by id, then c and d.
        QTest::newRow("newest first, ties by id") << QJsonObject{} << "aebcd";
        QTest::newRow("rating") << QJsonObject{{"p_rating", 2}} << "b";
        QTest::newRow("table") << QJsonObject{{"p_table_id", "{table1}"}} << "bd";
        QTest::newRow("any signal of a category") << QJsonObject{{"p_category", "drinks"}} << "c";
        // b has the negative tag service and d a negative service analysis, so both count as
        // service issues.
        QTest::newRow("issues of a category") << QJsonObject{{"p_polarity_scope", "issueEvidence"}, {"p_category", "service"}}
                                              << "bd";
        // Across all categories c's mixed drinks analysis counts as an issue too, giving b, c and
        // d.
        QTest::newRow("issues of any category") << QJsonObject{{"p_polarity_scope", "issueEvidence"}} << "bcd";
        // The filter picks a and e, the 5 and 4 star rows; neutralOnly and negativeOnly below pick
        // c, and b with d.
        QTest::newRow("positive") << QJsonObject{{"p_polarity_scope", "positiveOnly"}} << "ae";
        QTest::newRow("neutral") << QJsonObject{{"p_polarity_scope", "neutralOnly"}} << "c";
        QTest::newRow("negative") << QJsonObject{{"p_polarity_scope", "negativeOnly"}} << "bd";
        // since includes its own moment: a, and both 2 h rows e and b.
        QTest::newRow("since") << QJsonObject{{"p_since", "{2h}"}} << "aeb";
        // Strictly after the cursor (2 h, e) in newest-first order: b shares the time with a
        // smaller id, then c and d follow.
        QTest::newRow("after a cursor that shares its time")
            << QJsonObject{{"p_cursor_created_at", "{2h}"}, {"p_cursor_id", "{e}"}} << "bcd";
        // A cursor time without an id skips every row at that time, so e and b are both left out.
        QTest::newRow("after a time alone") << QJsonObject{{"p_cursor_created_at", "{2h}"}} << "cd";
        QTest::newRow("limit") << QJsonObject{{"p_limit", 2}} << "ae";
        // A limit of 0 is raised to one row, giving only the newest, a.
        QTest::newRow("limit at least one") << QJsonObject{{"p_limit", 0}} << "a";
    }

    // The feed is read for the first owner's restaurant with the first owner's token, so only the
    // five seeded rows can appear.
    void feedPage()
    {
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, rows);
        Seeded seeded;
        QJsonObject call = seeded.expand(arguments);
        // expand() percent-encodes the {Nh} times for URLs, but here they travel as JSON values,
        // so they are decoded back to plain ISO strings.
        for (const QString &key : {u"p_since"_s, u"p_cursor_created_at"_s}) {
            if (call.contains(key))
                call.insert(key, QUrl::fromPercentEncoding(call.value(key).toString().toLatin1()));
        }
        // p_restaurant_id is added after expansion, so no data row has to carry it.
        call.insert("p_restaurant_id", seeded.restaurantId);
        const PFakeBackend::Reply reply = seeded.backend.rpc(u"feedback_feed_page"_s, call, seeded.token);
        QCOMPARE(reply.status, 200);
        QCOMPARE(Seeded::names(reply.array()), rows);
    }

    // Each refusal differs: a bad argument value, a caller who sees nothing, no caller at all, and
    // an argument set that names no function.
    void feedPageRefusals()
    {
        Seeded seeded;
        PFakeBackend &backend = seeded.backend;
        const PFakeBackend::Reply scope = backend.rpc(
            u"feedback_feed_page"_s, {{"p_restaurant_id", seeded.restaurantId}, {"p_polarity_scope", "loud"}}, seeded.token);
        QCOMPARE(scope.status, 400);
        QCOMPARE(scope.object().value("code").toString(), u"22023"_s);
        // The second owner is not refused here: the call succeeds but returns no rows of a
        // restaurant it does not own.
        QCOMPARE(backend.rpc(u"feedback_feed_page"_s, {{"p_restaurant_id", seeded.restaurantId}}, seeded.otherToken).array().size(), 0);
        QCOMPARE(backend.rpc(u"feedback_feed_page"_s, {{"p_restaurant_id", seeded.restaurantId}}).status, 401);
        // With p_shop and no p_restaurant_id, the arguments match no function signature: 404 with
        // PGRST202.
        const PFakeBackend::Reply unknown = backend.rpc(u"feedback_feed_page"_s, {{"p_shop", "x"}}, seeded.token);
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.object().value("code").toString(), u"PGRST202"_s);
    }

    // Tables made in one call keep the labels' order, one microsecond apart.
    void bulkTables()
    {
        // The bulk RPC is checked for label order, timestamps, and three refusals that must add no
        // rows.
        Seeded seeded;
        PFakeBackend &backend = seeded.backend;
        const PFakeBackend::Reply made = backend.rpc(
            u"create_restaurant_tables_bulk"_s, {{"p_restaurant_id", seeded.restaurantId}, {"p_labels", QJsonArray{"T3", "T4", "T5"}}},
            seeded.token);
        QCOMPARE(made.status, 200);
        QCOMPARE(made.array().size(), 3);
        // Parses the created_at of the made row at the given index and dereferences the result.
        const auto timeOf = [&](int index) {
            return *PUtcTimestamp::parse(made.array().at(index).toObject().value("created_at").toString());
        };
        QCOMPARE(made.array().at(2).toObject().value("label").toString(), u"T5"_s);
        // The second table is exactly one microsecond after the first, which keeps an order by
        // created_at equal to the labels' order.
        QCOMPARE(timeOf(1) - timeOf(0), std::chrono::microseconds(1));
        // Read back ascending by created_at, T5 is the newest table; select=label leaves label as
        // the only key of each row.
        const PFakeBackend::Reply read =
            backend.call("GET", u"/rest/v1/restaurant_tables?select=label&order=created_at.asc"_s, {}, seeded.token);
        QCOMPARE(read.array().last().toObject().value("label").toString(), u"T5"_s);
        QCOMPARE(read.array().last().toObject().keys(), QStringList{u"label"_s});

        QJsonArray many;
        // 501 labels are refused with 22023.
        for (int i = 0; i < 501; ++i)
            many.append(u"T%1"_s.arg(i));
        QCOMPARE(backend.rpc(u"create_restaurant_tables_bulk"_s, {{"p_restaurant_id", seeded.restaurantId}, {"p_labels", many}},
                             seeded.token)
                     .object()
                     .value("code")
                     .toString(),
                 u"22023"_s);
        // Bulk creation in a restaurant the caller does not own is refused with 403.
        const PFakeBackend::Reply foreign = backend.rpc(
            u"create_restaurant_tables_bulk"_s, {{"p_restaurant_id", seeded.otherRestaurantId}, {"p_labels", QJsonArray{"X"}}},
            seeded.token);
        QCOMPARE(foreign.status, 403);
        // Two seeded tables plus the three made; neither refused call added any.
        QCOMPARE(backend.rows(u"restaurant_tables"_s).size(), 5);
    }

    // A saved design becomes the restaurant's only default; the row's id is its own; a deleted
    // design is gone, and deleting it again is no error.
    void designs()
    {
        // Every save asks for the default, so each save takes the default from the restaurant's
        // other designs.
        Seeded seeded;
        PFakeBackend &backend = seeded.backend;
        // p_design carries an "id" of its own, which the saved design must drop; a null
        // p_design_id means a new design.
        const auto save = [&](const QJsonValue &id, const QString &name) {
            return backend.rpc(u"upsert_restaurant_qr_design"_s,
                               {{"p_restaurant_id", seeded.restaurantId}, {"p_design_id", id}, {"p_name", name},
                                {"p_design", QJsonObject{{"id", "ignored"}, {"qrSizeMm", 40}}}, {"p_is_default", true},
                                {"p_reuse_default_when_missing", false}},
                               seeded.token);
        };
        // A name of only spaces is replaced by "QR design".
        const PFakeBackend::Reply first = save(QJsonValue(), u"  "_s);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.object().value("name").toString(), u"QR design"_s);
        QVERIFY(!first.object().value("design").toObject().contains("id"));
        const QString firstId = first.object().value("id").toString();
        // Saving a second default takes the flag from the first.
        const QString secondId = save(QJsonValue(), u"Dots"_s).object().value("id").toString();
        QVERIFY(!backend.row(u"restaurant_qr_designs"_s, firstId)->value("is_default").toBool());
        // Saving with an existing id updates that row in place, keeps its id, and takes the
        // default back from the second design.
        QCOMPARE(save(firstId, u"Renamed"_s).object().value("id").toString(), firstId);
        QVERIFY(!backend.row(u"restaurant_qr_designs"_s, secondId)->value("is_default").toBool());
        QCOMPARE(backend.row(u"restaurant_qr_designs"_s, firstId)->value("name").toString(), u"Renamed"_s);

        // Deleting the same design twice gives 204 both times, so a missing design is no error for
        // its owner.
        const QJsonObject drop{{"p_restaurant_id", seeded.restaurantId}, {"p_design_id", secondId}};
        QCOMPARE(backend.rpc(u"delete_restaurant_qr_design"_s, drop, seeded.token).status, 204);
        QCOMPARE(backend.rpc(u"delete_restaurant_qr_design"_s, drop, seeded.token).status, 204);
        QCOMPARE(backend.rows(u"restaurant_qr_designs"_s).size(), 1);
        // For the second owner the same delete is a 403, even though the design is already gone.
        QCOMPARE(backend.rpc(u"delete_restaurant_qr_design"_s, drop, seeded.otherToken).status, 403);
    }

    // The issue theme needs three reports; it names their most frequent longer word, and the same
    // fingerprint is answered from the cache.
    void issueTheme_data()
    {
        // Each row varies one field of the service request; the expected text is the headline on
        // success and the error message otherwise.
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        const QJsonObject service{{"restaurantId", "{restaurant}"}, {"period", "weekly"}, {"category", "service"}, {"fingerprint", "f1"}};
        QJsonObject food = service;
        food.insert("category", "food");
        QJsonObject badPeriod = service;
        badPeriod.insert("period", "yearly");
        QJsonObject foreign = service;
        foreign.insert("restaurantId", "{other}");
        // b ("Slow waiter"), d (service, negative) and the extra f are the three service issue
        // reports. "waiter" occurs in two of them; d's "waited" is a different word.
        QTest::newRow("a theme") << service << 200 << "Guests keep mentioning \"waiter\" about the service";
        // Food has only a's tag and no issue report, so the theme is refused with 422.
        QTest::newRow("too little evidence") << food << 422 << "insufficient_evidence";
        QTest::newRow("unknown period") << badPeriod << 400 << "period must be one of daily, weekly, monthly, allTime";
        QTest::newRow("another's restaurant") << foreign << 404 << "Restaurant not found";
    }

    void issueTheme()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, answer);
        Seeded seeded;
        // Adds f, 1 star and 5 h old, with a negative service tag: the third service report the
        // theme needs.
        seeded.feedback(u"f"_s, 1, 5, {{"negative_tags", QJsonArray{"service"}}, {"comment", "The waiter never came"}});
        const QJsonObject call = seeded.expand(body);
        const PFakeBackend::Reply reply = seeded.backend.function(u"dashboard-issue-theme"_s, call, seeded.token);
        QCOMPARE(reply.status, status);
        const QJsonObject object = reply.object();
        // Which field holds the expected text depends on the status: "headline" for 200, "error"
        // for the rest.
        QCOMPARE(object.value(status == 200 ? "headline" : "error").toString(), answer);
        if (status == 200) {
            QCOMPARE(object.value("evidenceCount").toInt(), 3);
            QVERIFY(object.value("description").toString().startsWith(u"2 of 3 recent issue reports about the service"_s));
            QCOMPARE(object.value("cached").toBool(), false);
            // The same body with the same fingerprint is answered from the cache: the same
            // headline, marked as cached.
            const PFakeBackend::Reply again = seeded.backend.function(u"dashboard-issue-theme"_s, call, seeded.token);
            QCOMPARE(again.object().value("cached").toBool(), true);
            QCOMPARE(again.object().value("headline").toString(), answer);
        }
    }

    // The running week is summarised once per count of feedback; a week without feedback is skipped.
    void weeklySummary()
    {
        // The schedule is derived from now, so this test works whatever day and hour it runs.
        Seeded seeded;
        PFakeBackend &backend = seeded.backend;
        const auto trigger = [&](const QString &restaurant, const QString &token) {
            return backend.function(u"summary-generate-weekly-trigger"_s, {{"restaurantId", restaurant}}, token).object();
        };
        const auto reason = [](const QJsonObject &answer) {
            return answer.value("results").toArray().first().toObject().value("reason").toString();
        };
        // The second owner's restaurant has no feedback, so its week is skipped with that reason.
        QCOMPARE(reason(trigger(seeded.otherRestaurantId, seeded.otherToken)), u"no_feedback_in_period"_s);
        // The schedule begins an hour before the oldest feedback: all five count.
        backend.writeSettings(seeded.ownerId, {{"timezone", "Etc/UTC"}});
        // Five hours before now is one hour before d, the oldest row at 4 h.
        const QDateTime start = (seeded.now - std::chrono::hours(5)).toDateTime();
        // The C locale gives an English weekday name, lower-cased to the form the settings use.
        // The minutes are hour × 60 + minute, e.g. 09:30 gives 570.
        const QString weekday = QLocale::c().dayName(start.date().dayOfWeek()).toLower();
        backend.writeSettings(seeded.ownerId, {{"weekly_summary_weekday", weekday},
                                               {"weekly_summary_time_minutes", start.time().hour() * 60 + start.time().minute()}});
        // All five rows fall in the running week. Their ratings 5, 4, 2, 3 and 1 average to 15 / 5
        // = 3.0, which the summary text prints as 3.00.
        const QJsonObject generated = trigger(seeded.restaurantId, seeded.token);
        QCOMPARE(reason(generated), u"generated"_s);
        QCOMPARE(generated.value("generatedCount").toInt(), 1);
        const QList<QJsonObject> summaries = backend.rows(u"ai_summaries"_s, u"period_type"_s, u"current_weekly"_s);
        QCOMPARE(summaries.size(), 1);
        QCOMPARE(summaries.first().value("feedback_count").toInt(), 5);
        QCOMPARE(summaries.first().value("avg_rating").toDouble(), 3.0);
        // The week's period starts on the schedule's date.
        QCOMPARE(summaries.first().value("period_start").toString(), start.date().toString(Qt::ISODate));
        QVERIFY(summaries.first().value("summary_text").toString().startsWith(u"5 guests left feedback with an average rating of 3.00 out of 5."_s));
        // A second trigger with the same count of feedback generates nothing new.
        QCOMPARE(reason(trigger(seeded.restaurantId, seeded.token)), u"already_generated"_s);
        // The second owner's token cannot trigger the first owner's restaurant: the restaurant is
        // not found for it, 404.
        QCOMPARE(backend.function(u"summary-generate-weekly-trigger"_s, {{"restaurantId", seeded.restaurantId}}, seeded.otherToken).status,
                 404);
    }

    // A scripted answer answers one call; the next gets the function's own answer.
    void scriptedFunctionAnswers()
    {
        // A scripted answer replaces exactly one call of that function.
        Seeded seeded;
        // The scripted 500 answers the first call; the second call falls through to the function's
        // own 200.
        seeded.backend.scriptFunction(u"summary-generate-weekly-trigger"_s, PScriptedReply::json(500, R"({"error":"boom"})"));
        const QJsonObject body{{"restaurantId", seeded.restaurantId}};
        QCOMPARE(seeded.backend.function(u"summary-generate-weekly-trigger"_s, body, seeded.token).status, 500);
        QCOMPARE(seeded.backend.function(u"summary-generate-weekly-trigger"_s, body, seeded.token).status, 200);
        // Without a token the real function refuses with 401; the script was already used up.
        QCOMPARE(seeded.backend.function(u"summary-generate-weekly-trigger"_s, body).status, 401);
    }

    // A new owner with one restaurant and one table: the token is that table's, and a guest's
    // feedback with it lands in the owner's restaurant.
    void ownerWithTable()
    {
        // The owner is made in one call with a restaurant and one table; the returned token is
        // that table's QR code token.
        PFakeBackend backend;
        const QString email = PFakeBackend::uniqueEmail(u"table"_s);
        // The returned token must match the table's qr_code_token below, and it is what
        // guestFeedback takes.
        const QString token = backend.createOwnerWithTable(email, u"secret-456"_s, u"Fjord"_s);
        QVERIFY(!token.isEmpty());
        QVERIFY(backend.acceptsPassword(email, u"secret-456"_s));
        const std::optional<QString> ownerId = backend.userIdOf(email);
        QVERIFY(ownerId);
        const QList<QJsonObject> restaurants = backend.restaurants(*ownerId);
        QCOMPARE(restaurants.size(), 1);
        QCOMPARE(restaurants.first().value("name").toString(), u"Fjord"_s);
        const QString restaurantId = restaurants.first().value("id").toString();
        const QList<QJsonObject> tables = backend.rows(u"restaurant_tables"_s, u"restaurant_id"_s, restaurantId);
        QCOMPARE(tables.size(), 1);
        QCOMPARE(tables.first().value("label").toString(), u"Table 1"_s);
        QCOMPARE(tables.first().value("qr_code_token").toString(), token);
        // A guest's feedback given with the table token must land in that owner's restaurant.
        QCOMPARE(backend.guestFeedback(token, 4, u"Good bread"_s).value("restaurant_id").toString(), restaurantId);
    }

    // The demo owner is the same for the same seed: two restaurants, the first selected with its
    // tables, feedback, design, logo and summaries.
    void demoData()
    {
        // Two backends seeded separately are compared, so the demo data must not depend on
        // anything but the seed.
        PFakeBackend first;
        PFakeBackend second;
        const QString ownerId = first.seedDemo();
        second.seedDemo();
        QVERIFY(first.acceptsPassword(PFakeBackend::demoEmail(), PFakeBackend::demoPassword()));
        const QList<QJsonObject> restaurants = first.restaurants(ownerId);
        QCOMPARE(restaurants.size(), 2);
        QCOMPARE(restaurants.first().value("name").toString(), u"Trattoria Aurora"_s);
        const QString aurora = restaurants.first().value("id").toString();
        QCOMPARE(first.settingsRow(ownerId)->value("selected_restaurant_id").toString(), aurora);
        QCOMPARE(first.rows(u"restaurant_tables"_s, u"restaurant_id"_s, aurora).size(), 12);
        // 260 of the 380 feedback rows are in the first restaurant, so the second has 120.
        QCOMPARE(first.rows(u"feedbacks"_s, u"restaurant_id"_s, aurora).size(), 260);
        QCOMPARE(first.rows(u"feedbacks"_s).size(), 380);
        QCOMPARE(first.rows(u"restaurant_qr_designs"_s).size(), 1);
        QVERIFY(first.rows(u"ai_summaries"_s, u"period_type"_s, u"weekly"_s).size() >= 20);
        QCOMPARE(first.rows(u"ai_summaries"_s, u"period_type"_s, u"current_weekly"_s).size(), 2);
        QVERIFY(!first.rows(u"app_versions"_s).isEmpty());
        const auto comments = [](const PFakeBackend &backend) {
            QStringList texts;
            for (const QJsonObject &row : backend.rows(u"feedbacks"_s))
                texts.append(row.value("comment").toString());
            return texts;
        };
        // Equal comments in the same row order in both backends show that the generated feedback
        // is reproducible.
        QCOMPARE(comments(first), comments(second));

        // The logo URL points into the backend's own public files, so its path can be fetched
        // through call() and must decode as an image.
        const QString logo = restaurants.first().value("logo_url").toString();
        QVERIFY(logo.startsWith(first.publicFilesUrl()));
        const PFakeBackend::Reply image = first.call("GET", QUrl(logo).path());
        QCOMPARE(image.status, 200);
        QVERIFY(!QImage::fromData(image.body).isNull());
        // A path that climbs out of the public bucket with ".." is not served.
        QCOMPARE(first.call("GET", u"/storage/v1/object/public/parlivo_public/../secret"_s).status, 404);
    }

    // A confirmation link with a code challenge leads back with a code; the code with its verifier
    // gives the session, once.
    void confirmationLinkWithCodeExchange()
    {
        // The sign-up carries a code challenge, so the confirmation link hands back a code rather
        // than a session.
        PFakeBackend backend;
        const QString email = PFakeBackend::uniqueEmail();
        const QByteArray verifier = "a-verifier-of-enough-length-for-the-test-1234567890";
        // The challenge is the SHA-256 of the verifier in URL-safe base64 without padding, as
        // PKCE's S256 method wants it.
        const QString challenge = QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        const PFakeBackend::Reply signUp = backend.call(
            "POST", QStringLiteral("/auth/v1/signup?redirect_to=parlivo://verify-email"),
            {{"email", email}, {"password", "secret-123"}, {"code_challenge", challenge}, {"code_challenge_method", "s256"}});
        // A sign-up that still needs confirmation answers 200 without a session, and the password
        // does not sign in yet.
        QCOMPARE(signUp.status, 200);
        QVERIFY(!signUp.object().contains("access_token"));
        QVERIFY(!backend.acceptsPassword(email, QStringLiteral("secret-123")));

        // The mailed confirmation link is followed, and its redirect goes back to the redirect_to
        // address with the code as a query item.
        const QString location = backend.followAuthLink(backend.lastMail(email, QStringLiteral("confirmation")).value("link").toString());
        QVERIFY(location.startsWith(QStringLiteral("parlivo://verify-email?code=")));
        const QString code = QUrlQuery(QUrl(location)).queryItemValue(QStringLiteral("code"));
        const QJsonObject exchange{{"auth_code", code}, {"code_verifier", QString::fromLatin1(verifier)}};
        // The code with its verifier gives a session once; the second exchange finds no code.
        QCOMPARE(backend.call("POST", QStringLiteral("/auth/v1/token?grant_type=pkce"), exchange).status, 200);
        QCOMPARE(backend.call("POST", QStringLiteral("/auth/v1/token?grant_type=pkce"), exchange).status, 404);
        QVERIFY(backend.acceptsPassword(email, QStringLiteral("secret-123")));
    }

    // The e-mail change in its three steps, each through the token of the step before.
    void emailChangeThroughTheFunctions()
    {
        // Each step's token comes from the mail of the step before; the language travels with each
        // call into the mail.
        PFakeBackend backend;
        const QString oldEmail = PFakeBackend::uniqueEmail(QStringLiteral("old"));
        const QString newEmail = PFakeBackend::uniqueEmail(QStringLiteral("new"));
        const QString token = backend.createOwner(oldEmail).value("access_token").toString();
        QCOMPARE(backend.function(QStringLiteral("account-request-email-change"), {{"language", "de-DE"}}, token).status, 200);
        const QJsonObject first = backend.lastMail(oldEmail, QStringLiteral("email_change_request"));
        QCOMPARE(first.value("language").toString(), QStringLiteral("de-DE"));
        // The request token with the new address starts the second step and mails a confirmation
        // to the new address.
        QCOMPARE(backend.function(QStringLiteral("account-verify-email-change"),
                                  {{"token", first.value("token")}, {"newEmail", newEmail}, {"language", "de-DE"}})
                     .status,
                 200);
        // A token is used once.
        QCOMPARE(backend.function(QStringLiteral("account-verify-email-change"),
                                  {{"token", first.value("token")}, {"newEmail", newEmail}})
                     .status,
                 400);
        // The confirmation mail goes to the new address, and its link ends in
        // /complete-email-change.
        const QJsonObject second = backend.lastMail(newEmail, QStringLiteral("email_change_confirm"));
        QVERIFY(QUrl(second.value("link").toString()).path().endsWith(QStringLiteral("/complete-email-change")));
        QCOMPARE(backend.function(QStringLiteral("account-complete-email-change"), {{"token", second.value("token")}}).status,
                 200);
        // The password is kept: after the change it signs in under the new address and no longer
        // under the old one.
        QVERIFY(backend.acceptsPassword(newEmail, QStringLiteral("secret-123")));
        QVERIFY(!backend.acceptsPassword(oldEmail, QStringLiteral("secret-123")));
    }

    // After sign-out the token still reads REST (it is a valid JWT until it expires), but the
    // functions and the auth service find no session.
    void signedOutToken()
    {
        // A local sign-out answers 204 without a body.
        Seeded seeded;
        QCOMPARE(seeded.backend.call("POST", u"/auth/v1/logout?scope=local"_s, {}, seeded.token).status, 204);
        // REST still answers with the caller's one restaurant.
        QCOMPARE(seeded.backend.call("GET", u"/rest/v1/restaurants"_s, {}, seeded.token).array().size(), 1);
        const PFakeBackend::Reply function = seeded.backend.function(u"summary-generate-weekly-trigger"_s,
                                                                     {{"restaurantId", seeded.restaurantId}}, seeded.token);
        QCOMPARE(function.status, 401);
        // The auth service answers 403, not the 401 the function gives.
        QCOMPARE(seeded.backend.call("GET", u"/auth/v1/user"_s, {}, seeded.token).status, 403);
    }

    void offlineAndIntercepted()
    {
        // Intercepts run before the normal handling, and going offline leaves no answer at all.
        PFakeBackend backend;
        // The intercept answers every GET of that path with a scripted 503 until the intercepts
        // are cleared.
        backend.intercept("GET", QStringLiteral("/rest/v1/app_urls"),
                          [](const PRecordedRequest &) { return std::optional(PScriptedReply::json(503, "{}")); });
        QCOMPARE(backend.call("GET", QStringLiteral("/rest/v1/app_urls")).status, 503);
        backend.clearIntercepts();
        QCOMPARE(backend.call("GET", QStringLiteral("/rest/v1/app_urls")).status, 200);
        backend.goOffline();
        // Offline, no request gets an answer; the Reply shows that as status 0.
        QCOMPARE(backend.call("GET", QStringLiteral("/rest/v1/app_urls")).status, 0);
    }
};

P_TEST_GUILESS_MAIN(TestFakeBackend)
#include "test_fake_backend.moc"
