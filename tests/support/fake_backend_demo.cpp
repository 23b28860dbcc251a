// The demo owner of the fake backend, seeded as the local backend's demo seeds it: two restaurants
// with tables, a few hundred guest feedbacks over the last 90 days with analyses, a saved design,
// the logo, the summaries of twelve closed weeks and of the running one, and the public rows.

#include "tests/support/fake_backend_detail.h"

#include <random>

using namespace PFakeBackendDetail;

namespace {

// A canned guest remark; feedback comments, tags and analysis verdicts are all built from the
// category, polarity and text of one or two of these.
struct DemoRemark
{
    QString category;
    QString polarity;
    QString text;
};

// The one static pool the demo feedback draws from; remarksWhere filters it and DemoDice::pick
// chooses from the result. It holds positive and negative remarks for every category in
// categories(), mixed ones for food, service and value, and three Russian texts so that non-Latin
// comments appear among the seeded rows.
const QList<DemoRemark> &demoRemarks()
{
    static const QList<DemoRemark> remarks{
        {QStringLiteral("food"), QStringLiteral("positive"), QStringLiteral("The pasta was perfectly al dente and the sauce was delicious.")},
        {QStringLiteral("food"), QStringLiteral("positive"), QStringLiteral("Best risotto we have had in a long time.")},
        {QStringLiteral("food"), QStringLiteral("positive"), QStringLiteral("Fresh ingredients and generous portions.")},
        {QStringLiteral("food"), QStringLiteral("negative"), QStringLiteral("My pizza arrived cold and the crust was soggy.")},
        {QStringLiteral("food"), QStringLiteral("negative"), QStringLiteral("The fish was overcooked and dry.")},
        {QStringLiteral("food"), QStringLiteral("mixed"), QStringLiteral("Starters were great, but the main course was bland.")},
        {QStringLiteral("drinks"), QStringLiteral("positive"), QStringLiteral("Lovely wine selection and a friendly recommendation.")},
        {QStringLiteral("drinks"), QStringLiteral("positive"), QStringLiteral("The espresso was excellent.")},
        {QStringLiteral("drinks"), QStringLiteral("negative"), QStringLiteral("Cocktails were watery and far too sweet.")},
        {QStringLiteral("drinks"), QStringLiteral("negative"), QStringLiteral("We waited ages for our drinks to arrive.")},
        {QStringLiteral("service"), QStringLiteral("positive"), QStringLiteral("Our waiter was attentive and very kind.")},
        {QStringLiteral("service"), QStringLiteral("positive"), QStringLiteral("Quick and friendly service all evening.")},
        {QStringLiteral("service"), QStringLiteral("negative"), QStringLiteral("We waited 40 minutes before anyone took our order.")},
        {QStringLiteral("service"), QStringLiteral("negative"), QStringLiteral("Slow service, we waited a long time for the bill.")},
        {QStringLiteral("service"), QStringLiteral("negative"), QStringLiteral("The staff seemed overwhelmed and we waited forever for our food.")},
        {QStringLiteral("service"), QStringLiteral("mixed"), QStringLiteral("Friendly staff, but we waited too long between courses.")},
        {QStringLiteral("atmosphere"), QStringLiteral("positive"), QStringLiteral("Cozy atmosphere and nice music.")},
        {QStringLiteral("atmosphere"), QStringLiteral("positive"), QStringLiteral("Beautiful terrace with a great view.")},
        {QStringLiteral("atmosphere"), QStringLiteral("negative"), QStringLiteral("It was very loud, we could hardly talk.")},
        {QStringLiteral("atmosphere"), QStringLiteral("negative"), QStringLiteral("The tables were sticky and the room felt cramped.")},
        {QStringLiteral("value"), QStringLiteral("positive"), QStringLiteral("Great value for money.")},
        {QStringLiteral("value"), QStringLiteral("negative"), QStringLiteral("Far too expensive for the small portions.")},
        {QStringLiteral("value"), QStringLiteral("mixed"), QStringLiteral("Good food, but the prices are a bit high.")},
        {QStringLiteral("food"), QStringLiteral("positive"), QStringLiteral("Паста была просто великолепной!")},
        {QStringLiteral("service"), QStringLiteral("negative"), QStringLiteral("Официант забыл про наш заказ, ждали почти час.")},
        {QStringLiteral("atmosphere"), QStringLiteral("positive"), QStringLiteral("Очень уютно и красивая музыка.")},
    };
    return remarks;
}

// Random choices of a fixed seed.
class DemoDice
{
public:
    // The same seed gives the same sequence of draws, so two seedings with one seed make the same
    // choices as long as the calls come in the same order.
    explicit DemoDice(quint32 seed)
        : m_engine(seed)
    {
    }
    // A uniform draw in [0, 1); chance and pick advance the same engine, so adding or removing any
    // call shifts every later choice.
    double roll() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }
    // True for rolls below the probability: chance(0.6) holds about six times in ten, chance(0)
    // never and chance(1) always.
    bool chance(double probability) { return roll() < probability; }
    template<typename T>
    const T &pick(const QList<T> &items)
    {
        // An index drawn uniformly from 0 to size - 1 inclusive, so the list must hold at least
        // one item.
        return items.at(std::uniform_int_distribution<qsizetype>(0, items.size() - 1)(m_engine));
    }

private:
    // The engine is the only state and is never reseeded, so draws run on across both restaurants
    // and all their feedbacks.
    std::mt19937 m_engine;
};

// Copies the passing remarks out in pool order, fresh on every call, so pick's range always equals
// the number of matches.
QList<DemoRemark> remarksWhere(const std::function<bool(const DemoRemark &)> &test)
{
    QList<DemoRemark> result;
    for (const DemoRemark &remark : demoRemarks()) {
        if (test(remark))
            result.append(remark);
    }
    return result;
}

} // namespace

// Seeds the public rows: page links in English and German and three macOS releases. A non-empty
// app_urls table makes it return before either table is touched.
void PFakeBackend::seedPublicRows()
{
    // Only app_urls is checked, so app_versions is filled exactly when app_urls was empty;
    // repeated calls add no duplicates.
    if (!rows(QStringLiteral("app_urls")).isEmpty())
        return;
    const QString site = publicFilesUrl() + QStringLiteral("/site");
    // Each tuple is (key, English URL, German URL): "privacy" becomes site + "/en/privacy" and
    // site + "/de/datenschutz"; the homepage uses the bare site link for both.
    const QList<std::tuple<QString, QString, QString>> urls{
        {QStringLiteral("homepage"), site, site},
        {QStringLiteral("privacy"), site + QStringLiteral("/en/privacy"), site + QStringLiteral("/de/datenschutz")},
        {QStringLiteral("terms"), site + QStringLiteral("/en/terms"), site + QStringLiteral("/de/agb")},
        {QStringLiteral("impressum"), site + QStringLiteral("/en/legal"), site + QStringLiteral("/de/impressum")},
        {QStringLiteral("faq"), site + QStringLiteral("/en/faq"), site + QStringLiteral("/de/faq")},
        {QStringLiteral("contact"), site + QStringLiteral("/en/contact"), site + QStringLiteral("/de/kontakt")},
        {QStringLiteral("store_macos"), site + QStringLiteral("/en/download"), site + QStringLiteral("/de/download")},
    };
    for (const auto &[key, english, german] : urls)
        insertRow(QStringLiteral("app_urls"), {{QStringLiteral("key"), key}, {QStringLiteral("url_en"), english}, {QStringLiteral("url_de"), german}});
    const PUtcTimestamp at = now();
    // Each tuple is (version, build number, public, age in days): 1.1.0 is unpublished and one day
    // old, 1.0.0 fourteen days, 0.9.0 sixty days.
    const QList<std::tuple<QString, int, bool, int>> versions{
        {QStringLiteral("0.9.0"), 1, true, 60}, {QStringLiteral("1.0.0"), 2, true, 14}, {QStringLiteral("1.1.0"), 3, false, 1}};
    // released_at is at minus the age in days: an age of 14 gives at - 336 hours.
    for (const auto &[version, build, isPublic, age] : versions)
        insertRow(QStringLiteral("app_versions"), {{QStringLiteral("platform"), QStringLiteral("macos")},
                                                   {QStringLiteral("version"), version},
                                                   {QStringLiteral("build_number"), build},
                                                   {QStringLiteral("is_public"), isPublic},
                                                   {QStringLiteral("released_at"), timestampText(at - std::chrono::hours(24 * age))}});
}

// Seeds the demo owner and everything it owns, and returns the owner's user id. When the demo
// email already has a user, that id is returned and nothing is written, so the seed only matters
// on the first call.
QString PFakeBackend::seedDemo(quint32 seed)
{
    if (const std::optional<QString> existing = userIdOf(demoEmail()))
        return *existing;
    // The new id is read from the "user" object of createOwner's answer; language en-US matches
    // the settings written below.
    const QString ownerId = createOwner(demoEmail(), demoPassword(),
                                        {{QStringLiteral("name"), QStringLiteral("Demo Owner")},
                                         {QStringLiteral("language"), QStringLiteral("en-US")},
                                         {QStringLiteral("newsletter_consent"), false}})
                                .value(QStringLiteral("user"))
                                .toObject()
                                .value(QStringLiteral("id"))
                                .toString();
    // Public rows are seeded here as well; the guard inside keeps this a no-op when they already
    // exist.
    seedPublicRows();
    DemoDice dice(seed);
    // One reference instant: every demo age and created_at below is an offset from it.
    const PUtcTimestamp at = now();
    // Converts an age in seconds, fractions allowed, to a timestamp text before at, scaled to
    // whole microseconds: ago(3600) is one hour before at, ago(0.5) half a second.
    const auto ago = [&](double seconds) { return timestampText(at - std::chrono::microseconds(qint64(seconds * 1e6))); };

    // serviceTrouble is the probability that a mixed or negative feedback leads with a
    // non-positive service remark.
    struct DemoRestaurant
    {
        QString name;
        int tables;
        int feedbacks;
        double serviceTrouble;
    };
    // The order matters: the first restaurant alone gets the logo, the settings selection and the
    // QR design.
    const QList<DemoRestaurant> restaurants{{QStringLiteral("Trattoria Aurora"), 12, 260, 0.45},
                                           {QStringLiteral("Harbor Coffee Bar"), 6, 120, 0.15}};
    QStringList restaurantIds;
    for (qsizetype order = 0; order < restaurants.size(); ++order) {
        const DemoRestaurant &restaurant = restaurants.at(order);
        // created_at is 120 days less (order + 1) hours ago: order 0 gives 120 × 86400 − 3600 = 10
        // 364 400 seconds, order 1 an hour less, so the second restaurant is the newer one.
        QJsonObject fields{{QStringLiteral("owner_id"), ownerId},
                           {QStringLiteral("name"), restaurant.name},
                           {QStringLiteral("settings"), QJsonObject()},
                           {QStringLiteral("created_at"), ago(120 * 86400 - (order + 1) * 3600)}};
        if (order == 0)
            fields.insert(QStringLiteral("logo_url"), publicFilesUrl() + QStringLiteral("/demo/trattoria-aurora.png"));
        const QString restaurantId = insertRow(QStringLiteral("restaurants"), fields).value(QStringLiteral("id")).toString();
        restaurantIds.append(restaurantId);
        // The settings select the first restaurant, written only once it has been inserted and has
        // an id.
        if (order == 0)
            writeSettings(ownerId, {{QStringLiteral("language"), QStringLiteral("en-US")},
                                    {QStringLiteral("selected_restaurant_id"), restaurantId}});
        QStringList tableIds;
        // Table n is created 119 days less n seconds ago, one second newer than the one before, so
        // created_at order keeps the label order.
        for (int n = 1; n <= restaurant.tables; ++n)
            tableIds.append(insertRow(QStringLiteral("restaurant_tables"),
                                      {{QStringLiteral("restaurant_id"), restaurantId},
                                       {QStringLiteral("label"), QStringLiteral("Table %1").arg(n)},
                                       {QStringLiteral("created_at"), ago(119 * 86400 - n)}})
                                .value(QStringLiteral("id"))
                                .toString());

        for (int i = 1; i <= restaurant.feedbacks; ++i) {
            // At most two draws: positive with 0.55; otherwise mixed with 0.45, that is 0.45 ×
            // 0.45 = 0.2025 overall; otherwise negative, 0.45 × 0.55 = 0.2475.
            const QString mood = dice.chance(0.55) ? QStringLiteral("positive")
                                 : dice.chance(0.45) ? QStringLiteral("mixed")
                                                     : QStringLiteral("negative");
            // Positive gives 4 or 5 (5 with 0.6), mixed always 3, negative 1 or 2 (2 with 0.5);
            // these are the same bands the feed's positiveOnly, neutralOnly and negativeOnly
            // scopes use.
            const int rating = mood == QLatin1String("positive") ? 4 + int(dice.chance(0.6))
                               : mood == QLatin1String("mixed")  ? 3
                                                                 : 1 + int(dice.chance(0.5));
            // The first remark follows the mood; a restaurant with service trouble gets more service complaints.
            const DemoRemark pick =
                mood != QLatin1String("positive") && dice.chance(restaurant.serviceTrouble)
                    ? dice.pick(remarksWhere([](const DemoRemark &r) {
                          // Any negative or mixed service remark, taken with serviceTrouble for
                          // non-positive moods: for Trattoria Aurora, with 0.45.
                          return r.category == QLatin1String("service") && r.polarity != QLatin1String("positive");
                      }))
                    : dice.pick(remarksWhere([&](const DemoRemark &r) {
                          // A remark of the mood's polarity; a mixed mood accepts the whole pool,
                          // so a mixed feedback may lead with a positive or negative remark.
                          return mood == QLatin1String("mixed") || r.polarity == mood;
                      }));
            std::optional<DemoRemark> second;
            if (dice.chance(0.4))
                second = dice.pick(remarksWhere([&](const DemoRemark &r) {
                    // The second remark always comes from another category; for ratings of 4 or 5
                    // it must be positive.
                    return r.category != pick.category && (rating < 4 || r.polarity == QLatin1String("positive"));
                }));
            QString comment = pick.text + (second ? QLatin1Char(' ') + second->text : QString());
            QJsonArray tags;
            QJsonArray negativeTags;
            // With 0.6 the first remark's category is tagged: positive remarks go to tags,
            // negative ones to negative_tags, mixed ones to both. The second remark's category is
            // never tagged, and tags stay even on rating-only rows.
            if (dice.chance(0.6)) {
                if (pick.polarity != QLatin1String("negative"))
                    tags.append(pick.category);
                if (pick.polarity != QLatin1String("positive"))
                    negativeTags.append(pick.category);
            }
            QJsonValue analysis;
            // Three outcomes: with 0.15 a rating-only row, else with 0.05 a comment whose analysis
            // is still pending, else a full analysis.
            if (dice.chance(0.15)) {
                comment.clear(); // a rating only: no comment and so no analysis
            } else if (!dice.chance(0.05)) { // else the analysis is still pending
                // Every analysis has a verdict for each of the five categories, mentioned or not.
                QJsonObject verdicts;
                for (const QString &category : categories()) {
                    const bool first = category == pick.category;
                    const bool other = second && category == second->category;
                    // Unmentioned categories get null polarity and evidence and confidence 0. A
                    // mentioned one draws 0.55 + roll × 0.44, rounded to two decimals, so 0.55 to
                    // 0.99: a roll of 0.5 gives 0.77.
                    verdicts.insert(category, QJsonObject{
                        {QStringLiteral("mentioned"), first || other},
                        {QStringLiteral("polarity"), first ? QJsonValue(pick.polarity) : other ? QJsonValue(second->polarity) : QJsonValue()},
                        {QStringLiteral("confidence"), first || other ? std::round((0.55 + dice.roll() * 0.44) * 100) / 100 : 0.0},
                        {QStringLiteral("evidence"), first ? QJsonValue(pick.text) : other ? QJsonValue(second->text) : QJsonValue()}});
                }
                // Only the first remark shapes the sentence: a negative service remark gives
                // "Guest criticised the service.", a mixed value remark "Guest had mixed feelings
                // about the value for money."
                const QString verdict = pick.polarity == QLatin1String("positive")   ? QStringLiteral("praised")
                                        : pick.polarity == QLatin1String("negative") ? QStringLiteral("criticised")
                                                                                     : QStringLiteral("had mixed feelings about");
                const QString subject = pick.category == QLatin1String("value") ? QStringLiteral("the value for money")
                                                                                : QStringLiteral("the ") + pick.category;
                analysis = QJsonObject{{QStringLiteral("summary"), QStringLiteral("Guest %1 %2.").arg(verdict, subject)},
                                       {QStringLiteral("categories"), verdicts}};
            }
            // With 0.92 one of this restaurant's tables, otherwise a null table_id.
            const QJsonValue table = dice.chance(0.92) ? QJsonValue(dice.pick(tableIds)) : QJsonValue();
            // The first rows are recent, so that the last hours are never empty.
            const double age = i <= 3 ? i * 300 + dice.roll() * 4 * 3600 : dice.roll() * 90 * 86400;
            // The first three rows are i × 300 s plus up to four hours old (row 2: 10 minutes to 4
            // h 10 min), the rest anywhere in 90 days. An empty comment is stored as null, and
            // ip_hash reads like "guest-1-7".
            insertRow(QStringLiteral("feedbacks"),
                      {{QStringLiteral("restaurant_id"), restaurantId},
                       {QStringLiteral("table_id"), table},
                       {QStringLiteral("rating"), rating},
                       {QStringLiteral("comment"), comment.isEmpty() ? QJsonValue() : QJsonValue(comment)},
                       {QStringLiteral("ip_hash"), QStringLiteral("guest-%1-%2").arg(order + 1).arg(i)},
                       {QStringLiteral("tags"), tags},
                       {QStringLiteral("negative_tags"), negativeTags},
                       {QStringLiteral("ai_analysis"), analysis},
                       {QStringLiteral("created_at"), ago(age)}});
        }
        // Only the first restaurant gets a saved QR design, marked default, with millimetre sizes
        // in its design object.
        if (order == 0)
            insertRow(QStringLiteral("restaurant_qr_designs"),
                      {{QStringLiteral("restaurant_id"), restaurantId},
                       {QStringLiteral("name"), QStringLiteral("Aurora table cards")},
                       {QStringLiteral("is_default"), true},
                       {QStringLiteral("design"), QJsonObject{{QStringLiteral("templateId"), QStringLiteral("smooth-brand")},
                                                              {QStringLiteral("name"), QStringLiteral("Aurora table cards")},
                                                              {QStringLiteral("frameWidthMm"), 85},
                                                              {QStringLiteral("frameHeightMm"), 120},
                                                              {QStringLiteral("qrSizeMm"), 50},
                                                              {QStringLiteral("cardPaddingMm"), 6},
                                                              {QStringLiteral("showBorder"), true},
                                                              {QStringLiteral("borderRadiusMm"), 4}}}});
    }

    // Twelve closed weeks of the owner's schedule (the second newest written as a fenced JSON
    // answer, as the generator sometimes stores it) and the running week.
    const WeeklyPeriod period = currentWeeklyPeriod(ownerId, at);
    // Summaries are built after all feedbacks exist, since buildSummary reads the feedbacks table.
    for (const QString &restaurantId : restaurantIds) {
        for (int week = 1; week <= 12; ++week) {
            // Week 1 is the closed week just before the running one; week 3 covers period.start −
            // 21 days to period.start − 14 days.
            const PUtcTimestamp from = period.start - std::chrono::hours(24 * 7 * week);
            QJsonObject summary = buildSummary(restaurantId, from, from + std::chrono::hours(24 * 7));
            // Weeks without feedback get no row, so a restaurant can have fewer than twelve.
            if (summary.value(QStringLiteral("feedback_count")).toInt() == 0)
                continue;
            // summary_text becomes the whole content as indented JSON between a ```json line and
            // closing backticks, with topics and highlights emptied.
            if (week == 2) {
                const QJsonObject content{{QStringLiteral("summary_text"), summary.value(QStringLiteral("summary_text"))},
                                          {QStringLiteral("topics"), summary.value(QStringLiteral("topics"))},
                                          {QStringLiteral("highlights"), summary.value(QStringLiteral("highlights"))}};
                summary.insert(QStringLiteral("summary_text"),
                               QStringLiteral("```json\n") + QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Indented))
                                   + QStringLiteral("```"));
                summary.insert(QStringLiteral("topics"), QJsonArray());
                summary.insert(QStringLiteral("highlights"), QJsonArray());
            }
            summary.insert(QStringLiteral("restaurant_id"), restaurantId);
            summary.insert(QStringLiteral("period_type"), QStringLiteral("weekly"));
            // Week 1 runs from startDate − 7 days to startDate, so each closed week ends on the
            // date the next one starts.
            summary.insert(QStringLiteral("period_start"), period.startDate.addDays(-7 * week).toString(Qt::ISODate));
            summary.insert(QStringLiteral("period_end"), period.startDate.addDays(-7 * (week - 1)).toString(Qt::ISODate));
            // Stamped five minutes after the week closed: week 1 gets period.start + 5 minutes.
            summary.insert(QStringLiteral("created_at"),
                           timestampText(from + std::chrono::hours(24 * 7) + std::chrono::minutes(5)));
            insertRow(QStringLiteral("ai_summaries"), summary);
        }
        // Writes the running week's summary, but skips when that week has no feedback yet; the
        // check below covers that case.
        triggerWeeklySummary(restaurantId, ownerId);
        // A week that has only just begun still shows its (empty) summary.
        const QString start = period.startDate.toString(Qt::ISODate);
        const bool hasCurrent = std::any_of(m_tables[QStringLiteral("ai_summaries")].begin(),
                                            m_tables[QStringLiteral("ai_summaries")].end(), [&](const QJsonObject &row) {
                                                return row.value(QStringLiteral("restaurant_id")).toString() == restaurantId
                                                       && row.value(QStringLiteral("period_type")).toString() == QLatin1String("current_weekly")
                                                       && row.value(QStringLiteral("period_start")).toString() == start;
                                            });
        if (!hasCurrent) {
            // now() plus one microsecond because buildSummary's end is exclusive; with no rows
            // this is the "No guest feedback" summary with a null average.
            QJsonObject summary = buildSummary(restaurantId, period.start, now() + std::chrono::microseconds(1));
            summary.insert(QStringLiteral("restaurant_id"), restaurantId);
            summary.insert(QStringLiteral("period_type"), QStringLiteral("current_weekly"));
            summary.insert(QStringLiteral("period_start"), start);
            summary.insert(QStringLiteral("period_end"), period.endDate.toString(Qt::ISODate));
            insertRow(QStringLiteral("ai_summaries"), summary);
        }
    }
    return ownerId;
}
