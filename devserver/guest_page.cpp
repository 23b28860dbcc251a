/*
 * Serves the guest feedback page for a table's QR token. handle() checks the method and the token,
 * looks up the table and its restaurant, and answers the form for GET and HEAD. A POST goes
 * through three steps: parseForm's strict decoding and rating and comment rules, then
 * analyseComment's keyword scan, then one transaction. That transaction re-reads and
 * key-share-locks the restaurant and table, applies the per-address rate limit and inserts the
 * feedback row. Failures travel as thrown PPageError values, which handle() turns into escaped
 * pages through errorPage and htmlPage, while database errors become 500 or 503.
 */
#include "guest_page.h"

#include "database.h"
#include "pg_error.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

#include <optional>

namespace {

// An HTTP status with a page title and message, thrown by the lookup and parsing helpers and
// caught in handle(), which renders it through errorPage.
class PPageError
{
public:
    PPageError(int status, QString title, QString message)
        : status(status), title(std::move(title)), message(std::move(message))
    {
    }
    // Becomes the response status; title fills both the page's <title> and its <h1>.
    int status;
    QString title;
    QString message;
};

// Every form-validation failure is a 400 under one shared title; only the message differs, and
// handle() pairs it with a link back to the form.
PPageError badForm(const QString& message)
{
    return PPageError(400, QStringLiteral("Your feedback could not be sent"), message);
}

// Read with fromLatin1, so the sheet must stay ASCII. The stars are laid out reversed, so the
// sibling selector ~ colours the checked star and every later one in DOM order, which appear to
// its left.
const char* const styles = R"(
body{font-family:system-ui,-apple-system,"Segoe UI",sans-serif;margin:0;background:#f6f1ea;color:#2b2420}
main{max-width:28rem;margin:0 auto;padding:1.5rem 1.25rem 3rem}
h1{font-size:1.5rem;margin:.25rem 0}
p.table{margin:0 0 1.5rem;color:#6b5d52}
fieldset{border:0;padding:0;margin:0 0 1.25rem}
legend{font-weight:600;margin-bottom:.5rem}
.stars{display:flex;flex-direction:row-reverse;justify-content:flex-end;gap:.25rem}
.stars input{position:absolute;opacity:0;width:1px;height:1px}
.stars label{font-size:2.4rem;line-height:1;color:#d8cbbd;cursor:pointer}
.stars input:checked~label,.stars label:hover,.stars label:hover~label{color:#e0a526}
.stars input:focus-visible+label{outline:2px solid #b84a2e}
label.comment{display:block;font-weight:600;margin-bottom:.5rem}
textarea{width:100%;box-sizing:border-box;min-height:8rem;font:inherit;padding:.6rem;border:1px solid #cbbcae;border-radius:.5rem}
button{margin-top:1.25rem;width:100%;padding:.8rem;font:inherit;font-weight:600;color:#fff;background:#b84a2e;border:0;border-radius:.5rem}
.note{color:#6b5d52;font-size:.9rem}
)";

// Only the title is escaped here; content goes in as given, so callers must escape every value
// inside it. The body is UTF-8, as the meta tag and the Content-Type header declare.
PServerResponse htmlPage(int status, const QString& title, const QString& content)
{
    PServerResponse response;
    response.status = status;
    response.body = (QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                                    "<title>%1</title><style>%2</style></head><body><main>\n%3\n</main></body></html>\n")
                         .arg(PGuestPage::escapeHtml(title), QString::fromLatin1(styles), content))
                        .toUtf8();
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("X-Content-Type-Options", "nosniff");
    // Blocks scripts, images and every external resource, allows the inline <style>, and lets
    // forms post only to the same origin, which the form's relative action path satisfies.
    response.setHeader("Content-Security-Policy",
                       "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
    return response;
}

// Title and message are both escaped. backLink, when given, is the form's path so a guest can
// retry after a 400 or 429; 404, 405 and database errors get no link.
PServerResponse errorPage(const PPageError& error, const QString& backLink = {})
{
    QString content = QStringLiteral("<h1>%1</h1>\n<p class=\"reason\">%2</p>")
                          .arg(PGuestPage::escapeHtml(error.title), PGuestPage::escapeHtml(error.message));
    if (!backLink.isEmpty())
        content += QStringLiteral("\n<p><a href=\"%1\">Back to the form</a></p>").arg(PGuestPage::escapeHtml(backLink));
    return htmlPage(error.status, error.title, content);
}

// Shared by a malformed token, a token with no table, and a table or restaurant gone by the time
// of the insert, so these cases look alike to a guest.
PPageError unknownCode()
{
    return PPageError(404, QStringLiteral("Unknown table code"),
                      QStringLiteral("This code does not belong to any table. Please scan the code on your table again."));
}

// Decodes one form-encoded part strictly: "+" is a blank, "%" must be followed by two hex digits, and the result
// must be UTF-8.
QString decodeFormPart(const QByteArray& part)
{
    QByteArray bytes;
    bytes.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        const char c = part.at(i);
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // Both hex digits must exist, so a trailing "%" or "%4" is rejected: for part "a%4"
            // (size 3), at i = 1 the test 3 >= 3 throws.
            if (i + 2 >= part.size() || !isxdigit(uchar(part.at(i + 1))) || !isxdigit(uchar(part.at(i + 2))))
                throw badForm(QStringLiteral("The form data is malformed (a broken %-escape)."));
            // Two hex digits always give exactly one byte, e.g. "%C3" gives 0xC3; a multi-byte
            // character arrives as several escapes and is joined only by the UTF-8 decode below.
            bytes += char(QByteArray::fromHex(part.mid(i + 1, 2)).at(0));
            // Skips the two digits just consumed; the loop's ++i then moves past the last of them.
            i += 2;
        } else {
            bytes += c;
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // The decoder records invalid or truncated sequences instead of throwing, so its error state
    // is checked after the single call.
    if (decoder.hasError())
        throw badForm(QStringLiteral("The form data is not valid UTF-8."));
    return text;
}

// The validated result of a POST: rating within 1..5, and a comment that is CRLF-folded, trimmed,
// within maxCommentLength code points, free of disallowed characters, and possibly empty.
struct GuestForm
{
    int rating = 0;
    QString comment;
};

GuestForm parseForm(const PServerRequest& request)
{
    // Parameters after ';' are dropped and the type compared in lower case, so
    // "Application/X-WWW-Form-Urlencoded; charset=UTF-8" passes.
    const QByteArray contentType = request.header("content-type").split(';').value(0).trimmed().toLower();
    if (contentType != "application/x-www-form-urlencoded")
        throw badForm(QStringLiteral("The form must be sent as application/x-www-form-urlencoded."));
    // An empty optional marks a field not yet seen, which tells a duplicate apart from a field
    // sent with an empty value.
    std::optional<QString> rating;
    std::optional<QString> comment;
    for (const QByteArray& part : request.body.split('&')) {
        // Skips empty pieces left by a leading, trailing or doubled '&'.
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        // eq 0 is an empty name and -1 means no '=' at all; "comment=" has eq > 0 and yields an
        // empty value.
        if (eq <= 0)
            throw badForm(QStringLiteral("The form data is malformed (a field without a name or value)."));
        // Name and value are decoded apart, after splitting, so an escaped "%3D" or "%26" inside a
        // value stays part of it.
        const QString name = decodeFormPart(part.left(eq));
        const QString value = decodeFormPart(part.mid(eq + 1));
        // Fields other than rating and comment are ignored rather than rejected.
        std::optional<QString>* field = name == QLatin1String("rating") ? &rating : name == QLatin1String("comment") ? &comment : nullptr;
        if (!field)
            continue;
        // A second rating or comment is refused, so neither copy silently wins.
        if (field->has_value())
            throw badForm(QStringLiteral("The form data is malformed (the field %1 is sent twice).").arg(name));
        *field = value;
    }
    GuestForm form;
    static const QRegularExpression oneDigit(QStringLiteral("^[1-5]$"));
    // An absent rating and a blank one share this message. The value is trimmed before matching,
    // so " 3 " is accepted as 3, while "03", "3.0" or "6" fail the single-digit pattern.
    if (!rating || rating->trimmed().isEmpty())
        throw badForm(QStringLiteral("Please choose a rating from 1 to 5 stars."));
    if (!oneDigit.match(rating->trimmed()).hasMatch())
        throw badForm(QStringLiteral("The rating must be a whole number from 1 to 5 (it was \"%1\").").arg(rating->left(20)));
    form.rating = rating->trimmed().toInt();
    QString text = comment.value_or(QString());
    // Browsers send textarea line breaks as CRLF, and isAllowedInComment rejects CR. Without this
    // fold, every multi-line comment would fail. A lone CR is still rejected.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text = text.trimmed();
    // Counted in code points, not UTF-16 units, so an emoji (a surrogate pair) counts once: 1 999
    // letters plus one emoji make 2 000 and pass.
    const qsizetype length = text.toUcs4().size();
    if (length > PGuestPage::maxCommentLength)
        throw badForm(QStringLiteral("The comment is too long: %1 characters, at most %2 are allowed.").arg(length).arg(PGuestPage::maxCommentLength));
    for (const char32_t c : text.toUcs4()) {
        if (!PGuestPage::isAllowedInComment(c))
            throw badForm(QStringLiteral("The comment holds a control character."));
    }
    form.comment = text;
    return form;
}

// All three strings are escaped here; the star inputs are built from literals only. They run 5
// down to 1 to suit the stylesheet's reversed row, and each radio's required makes the browser ask
// for a rating, which parseForm checks again.
QString formContent(const QString& restaurant, const QString& table, const QString& action)
{
    QString stars;
    for (int value = 5; value >= 1; --value) {
        stars += QStringLiteral("<input type=\"radio\" id=\"rating-%1\" name=\"rating\" value=\"%1\" required>"
                                "<label for=\"rating-%1\" title=\"%1 of 5\">★</label>")
                     .arg(value);
    }
    return QStringLiteral("<h1>%1</h1>\n<p class=\"table\">%2</p>\n"
                          "<form method=\"post\" action=\"%3\" accept-charset=\"utf-8\">\n"
                          "<fieldset><legend>How was your visit?</legend><div class=\"stars\">%4</div></fieldset>\n"
                          "<label class=\"comment\" for=\"comment\">Anything you would like to tell us?</label>\n"
                          "<textarea id=\"comment\" name=\"comment\" maxlength=\"%5\" placeholder=\"Optional\"></textarea>\n"
                          "<button type=\"submit\">Send feedback</button>\n</form>\n"
                          "<p class=\"note\">Your feedback goes to the restaurant. It is anonymous.</p>")
        .arg(PGuestPage::escapeHtml(restaurant), PGuestPage::escapeHtml(table), PGuestPage::escapeHtml(action), stars)
        .arg(PGuestPage::maxCommentLength);
}

// ---- analysis stand-in

struct Category
{
    // Key under which the category appears in the analysis JSON.
    const char* id;
    // Phrase completing the summary sentence, e.g. "Guest praised the food."
    const char* label;
    // Lower-case words or stems matched by occurrences(). From four letters on, a stem also
    // matches longer words, so "flavour" matches "flavourful", while "tea" must stand alone and
    // misses "team".
    QStringList keywords;
};

// Built once on first call; the list order decides which mentioned category the summary names.
const QList<Category>& categories()
{
    static const QList<Category> list = {
        {"food", "the food",
         {QStringLiteral("food"), QStringLiteral("dish"), QStringLiteral("meal"), QStringLiteral("pizza"), QStringLiteral("pasta"),
          QStringLiteral("risotto"), QStringLiteral("fish"), QStringLiteral("steak"), QStringLiteral("burger"), QStringLiteral("dessert"),
          QStringLiteral("soup"), QStringLiteral("salad"), QStringLiteral("starter"), QStringLiteral("bread"), QStringLiteral("taste"),
          QStringLiteral("tasty"), QStringLiteral("delicious"), QStringLiteral("bland"), QStringLiteral("flavour"), QStringLiteral("flavor"),
          QStringLiteral("portion"), QStringLiteral("menu"), QStringLiteral("cook"), QStringLiteral("essen"), QStringLiteral("gericht"),
          QStringLiteral("speise"), QStringLiteral("lecker"), QStringLiteral("schnitzel"), QStringLiteral("еда"), QStringLiteral("еду"),
          QStringLiteral("блюд"), QStringLiteral("вкус"), QStringLiteral("суп"), QStringLiteral("паст"), QStringLiteral("десерт")}},
        {"drinks", "the drinks",
         {QStringLiteral("drink"), QStringLiteral("wine"), QStringLiteral("beer"), QStringLiteral("cocktail"), QStringLiteral("coffee"),
          QStringLiteral("espresso"), QStringLiteral("cappuccino"), QStringLiteral("tea"), QStringLiteral("juice"), QStringLiteral("lemonade"),
          QStringLiteral("getränk"), QStringLiteral("wein"), QStringLiteral("bier"), QStringLiteral("kaffee"), QStringLiteral("напит"),
          QStringLiteral("вино"), QStringLiteral("вина"), QStringLiteral("кофе"), QStringLiteral("пиво"), QStringLiteral("чай"),
          QStringLiteral("коктейл")}},
        {"service", "the service",
         {QStringLiteral("service"), QStringLiteral("waiter"), QStringLiteral("waitress"), QStringLiteral("staff"), QStringLiteral("server"),
          QStringLiteral("bill"), QStringLiteral("order"), QStringLiteral("wait"), QStringLiteral("friendly"), QStringLiteral("rude"),
          QStringLiteral("attentive"), QStringLiteral("slow"), QStringLiteral("bedienung"), QStringLiteral("kellner"),
          QStringLiteral("personal"), QStringLiteral("обслуж"), QStringLiteral("официант"), QStringLiteral("персонал"),
          QStringLiteral("ждали"), QStringLiteral("сервис")}},
        {"atmosphere", "the atmosphere",
         {QStringLiteral("atmosphere"), QStringLiteral("ambience"), QStringLiteral("ambiance"), QStringLiteral("music"), QStringLiteral("loud"),
          QStringLiteral("noise"), QStringLiteral("noisy"), QStringLiteral("cozy"), QStringLiteral("cosy"), QStringLiteral("decor"),
          QStringLiteral("terrace"), QStringLiteral("view"), QStringLiteral("room"), QStringLiteral("clean"), QStringLiteral("dirty"),
          QStringLiteral("sticky"), QStringLiteral("atmosphäre"), QStringLiteral("ambiente"), QStringLiteral("laut"),
          QStringLiteral("gemütlich"), QStringLiteral("атмосфер"), QStringLiteral("музык"), QStringLiteral("уют"), QStringLiteral("шумн"),
          QStringLiteral("грязн")}},
        {"value", "the value for money",
         {QStringLiteral("price"), QStringLiteral("expensive"), QStringLiteral("cheap"), QStringLiteral("value"), QStringLiteral("money"),
          QStringLiteral("cost"), QStringLiteral("worth"), QStringLiteral("overpriced"), QStringLiteral("preis"), QStringLiteral("teuer"),
          QStringLiteral("günstig"), QStringLiteral("цен"), QStringLiteral("дорог"), QStringLiteral("дешев"), QStringLiteral("дёшев")}},
    };
    return list;
}

// Some cues are also category keywords ("slow", "rude"), so "the waiter was slow" both mentions
// service and counts as negative.
const QStringList& negativeCues()
{
    static const QStringList cues = {
        QStringLiteral("not"), QStringLiteral("no"), QStringLiteral("never"), QStringLiteral("cold"), QStringLiteral("slow"),
        QStringLiteral("rude"), QStringLiteral("dirty"), QStringLiteral("loud"), QStringLiteral("noisy"), QStringLiteral("expensive"),
        QStringLiteral("overpriced"), QStringLiteral("bland"), QStringLiteral("overcooked"), QStringLiteral("soggy"), QStringLiteral("dry"),
        QStringLiteral("waited"), QStringLiteral("terrible"), QStringLiteral("awful"), QStringLiteral("bad"), QStringLiteral("worst"),
        QStringLiteral("disappoint"), QStringLiteral("sticky"), QStringLiteral("cramped"), QStringLiteral("forgot"), QStringLiteral("watery"),
        QStringLiteral("nicht"), QStringLiteral("kein"), QStringLiteral("kalt"), QStringLiteral("langsam"), QStringLiteral("teuer"),
        QStringLiteral("schlecht"), QStringLiteral("unfreundlich"), QStringLiteral("не"), QStringLiteral("плох"), QStringLiteral("холодн"),
        QStringLiteral("долго"), QStringLiteral("дорог"), QStringLiteral("грязн"), QStringLiteral("невкусн"), QStringLiteral("медленн"),
        QStringLiteral("ужасн"), QStringLiteral("забыл")};
    return cues;
}

// Several entries ("friendly", "tasty", "cozy") are also keywords, so a sentence using one both
// mentions a category and counts as positive.
const QStringList& positiveCues()
{
    static const QStringList cues = {
        QStringLiteral("great"), QStringLiteral("excellent"), QStringLiteral("delicious"), QStringLiteral("friendly"),
        QStringLiteral("lovely"), QStringLiteral("perfect"), QStringLiteral("good"), QStringLiteral("nice"), QStringLiteral("best"),
        QStringLiteral("cozy"), QStringLiteral("cosy"), QStringLiteral("tasty"), QStringLiteral("amazing"), QStringLiteral("wonderful"),
        QStringLiteral("fantastic"), QStringLiteral("fresh"), QStringLiteral("attentive"), QStringLiteral("fair"), QStringLiteral("super"),
        QStringLiteral("lecker"), QStringLiteral("freundlich"), QStringLiteral("toll"), QStringLiteral("gut"), QStringLiteral("прекрасн"),
        QStringLiteral("отличн"), QStringLiteral("вкусн"), QStringLiteral("хорош"), QStringLiteral("дружелюб"), QStringLiteral("уютн"),
        QStringLiteral("великолепн"), QStringLiteral("внимательн")};
    return cues;
}

// How often a word (or, from four letters on, a word beginning) occurs in lower-case text.
int occurrences(const QString& text, const QString& word)
{
    int count = 0;
    // Advances by one character, not by the word's length, so every position where the word starts
    // is checked. indexOf is case-sensitive, which is why callers pass lower-case text.
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const bool starts = at == 0 || !text.at(at - 1).isLetter();
        const qsizetype end = at + word.size();
        const bool whole = end >= text.size() || !text.at(end).isLetter();
        // Words under four letters must also end at a boundary. "no" counts in "no bread" but not
        // inside "not", and "not" does not count inside "nothing".
        if (starts && (word.size() >= 4 || whole))
            ++count;
    }
    return count;
}

// Sums every cue's count; analyseComment only asks whether the total is zero.
int cueCount(const QString& text, const QStringList& cues)
{
    int count = 0;
    for (const QString& cue : cues)
        count += occurrences(text, cue);
    return count;
}

}

// The database is held by reference and must outlive the page; addressKey keys the hash stored in
// place of a guest's address.
PGuestPage::PGuestPage(const PDatabase& database, QByteArray addressKey, int postsPerMinute)
    : m_database(database)
    , m_addressKey(std::move(addressKey))
    , m_postsPerMinute(postsPerMinute)
{
}

bool PGuestPage::isAllowedInComment(char32_t c)
{
    // Tested before the C0 range so that LF and tab survive; CR falls in that range and is
    // rejected.
    if (c == U'\n' || c == U'\t')
        return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    if (c == 0x2028 || c == 0x2029)
        return false;
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return false;
    return true;
}

// Escapes the five characters that can end element text or a quoted attribute, so one result
// serves both the text and the double-quoted attributes the pages build.
QString PGuestPage::escapeHtml(const QString& text)
{
    QString escaped;
    // Reserves an eighth extra for the growth from escapes; a longer result simply reallocates.
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': escaped += QLatin1String("&amp;"); break;
        case '<': escaped += QLatin1String("&lt;"); break;
        case '>': escaped += QLatin1String("&gt;"); break;
        case '"': escaped += QLatin1String("&quot;"); break;
        case '\'': escaped += QLatin1String("&#39;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Splits the comment into sentences, and for each category in list order collects the sentences
// holding any of its keywords. A sentence takes its polarity from cue words when it has any, else
// from the rating. A category is mixed when its sentences disagree, and its confidence grows with
// keyword hits and with cue evidence.
QJsonObject PGuestPage::analyseComment(const QString& comment, int rating)
{
    const QString text = comment.trimmed();
    if (text.isEmpty())
        return {};
    // Splits after sentence punctuation followed by whitespace, or at any run of line breaks; the
    // lookbehind keeps the punctuation in its sentence, so "Great pizza. Slow waiter!" gives two
    // sentences.
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.!?…])\\s+|\\n+"));
    const QStringList sentences = text.split(sentenceEnd, Qt::SkipEmptyParts);
    // Fallback for sentences without cues: ratings 4 and 5 are positive, 1 and 2 negative, 3
    // mixed.
    const QString ratingPolarity = rating >= 4 ? QStringLiteral("positive") : rating <= 2 ? QStringLiteral("negative") : QStringLiteral("mixed");

    QJsonObject analysed;
    QString firstPolarity;
    QString firstLabel;
    for (const Category& category : categories()) {
        int hits = 0;
        bool praised = false;
        bool criticised = false;
        bool fromWords = false;
        QString evidence;
        for (const QString& sentence : sentences) {
            const QString lower = sentence.toLower();
            int found = 0;
            for (const QString& keyword : category.keywords)
                found += occurrences(lower, keyword);
            if (found == 0)
                continue;
            hits += found;
            if (evidence.isEmpty())
                evidence = sentence.trimmed().left(200);
            const int negative = cueCount(lower, negativeCues());
            const int positive = cueCount(lower, positiveCues());
            QString polarity = ratingPolarity;
            // Cues override the rating: with rating 5, "The soup was cold." is negative for food,
            // since "soup" is a keyword and "cold" a negative cue.
            if (negative > 0 || positive > 0) {
                fromWords = true;
                polarity = negative > 0 && positive > 0 ? QStringLiteral("mixed") : negative > 0 ? QStringLiteral("negative") : QStringLiteral("positive");
            }
            // A mixed sentence sets both flags, so a single mixed sentence makes the category
            // mixed.
            praised = praised || polarity != QLatin1String("negative");
            criticised = criticised || polarity != QLatin1String("positive");
        }
        const QString id = QString::fromLatin1(category.id);
        // Unmentioned categories still get an entry with nulls, so each category key is present in
        // every non-empty analysis.
        if (hits == 0) {
            analysed.insert(id, QJsonObject{{QStringLiteral("mentioned"), false}, {QStringLiteral("polarity"), QJsonValue::Null},
                                            {QStringLiteral("confidence"), 0}, {QStringLiteral("evidence"), QJsonValue::Null}});
            continue;
        }
        const QString polarity = praised && criticised ? QStringLiteral("mixed") : criticised ? QStringLiteral("negative") : QStringLiteral("positive");
        // Starts at 0.6, adds 0.1 per further hit and 0.1 when any sentence had cues, capped at
        // 0.95: two hits with cues give 0.8; five hits with cues would give 1.1 and are capped.
        const double confidence = std::min(0.95, 0.6 + 0.1 * (hits - 1) + (fromWords ? 0.1 : 0.0));
        // Confidence is rounded to two decimals, so a sum such as 0.7999999 is stored as 0.8.
        analysed.insert(id, QJsonObject{{QStringLiteral("mentioned"), true},
                                        {QStringLiteral("polarity"), polarity},
                                        {QStringLiteral("confidence"), std::round(confidence * 100) / 100},
                                        {QStringLiteral("evidence"), evidence}});
        // Only the first mentioned category is summarised: "Great wine, slow service" hits drinks
        // first with both cue kinds, giving "Guest had mixed feelings about the drinks."
        if (firstLabel.isEmpty()) {
            firstLabel = QString::fromLatin1(category.label);
            firstPolarity = polarity;
        }
    }
    QString summary = QStringLiteral("Guest left a comment without a clear topic.");
    if (!firstLabel.isEmpty()) {
        const QString verb = firstPolarity == QLatin1String("positive")   ? QStringLiteral("praised")
                             : firstPolarity == QLatin1String("negative") ? QStringLiteral("criticised")
                                                                          : QStringLiteral("had mixed feelings about");
        summary = QStringLiteral("Guest %1 %2.").arg(verb, firstLabel);
    }
    return QJsonObject{{QStringLiteral("summary"), summary}, {QStringLiteral("categories"), analysed}};
}

PServerResponse PGuestPage::handle(const PServerRequest& request) const
{
    // Takes everything after the first ten characters, the length of "/feedback/". action rebuilds
    // the same path for the form's action and the back links.
    const QString token = request.path.mid(QStringLiteral("/feedback/").size());
    const QString action = QStringLiteral("/feedback/") + token;
    try {
        // Checked before the token, so any other method gets 405 with Allow even for an unknown
        // code.
        if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
            PServerResponse response = errorPage(PPageError(405, QStringLiteral("Not allowed"), QStringLiteral("This page answers GET and POST only.")));
            response.setHeader("Allow", "GET, HEAD, POST");
            return response;
        }
        // QUuid::fromString also accepts the braced form, so the 36-character test keeps tokens to
        // the plain hyphenated form; a slash would mean a deeper path.
        if (token.contains(QLatin1Char('/')) || QUuid::fromString(token).isNull() || token.size() != 36)
            throw unknownCode();
        // The same connection serves this lookup and the later transaction.
        PPgConnection& connection = m_database.connection();
        const PPgResult table = connection.exec(
            "select t.id, t.label, r.id, r.name from public.restaurant_tables t "
            "join public.restaurants r on r.id = t.restaurant_id where t.qr_code_token = $1::uuid",
            {token});
        if (table.rowCount() == 0)
            throw unknownCode();
        const QString tableId = table.text(0, 0);
        QString label = table.text(0, 1);
        const QString restaurantId = table.text(0, 2);
        QString restaurant = table.text(0, 3);
        // GET and HEAD both get the form; only POST goes on.
        if (request.method != "POST")
            return htmlPage(200, restaurant, formContent(restaurant, label, action));

        GuestForm form;
        // Form errors are caught here, not by the outer handler, so the 400 page carries a link
        // back to the form.
        try {
            form = parseForm(request);
        } catch (const PPageError& error) {
            return errorPage(error, action);
        }
        // Computed before the transaction from the form alone, so no lock is held while it runs.
        const QJsonObject analysis = analyseComment(form.comment, form.rating);
        // HMAC-SHA256 of the prefixed address under m_addressKey, hex-encoded to 64 characters.
        // The same address and key always give the same hash, which the per-address count relies
        // on.
        const QString ipHash = QString::fromLatin1(
            QMessageAuthenticationCode::hash("guest:" + request.peerAddress.toString().toUtf8(), m_addressKey, QCryptographicHash::Sha256)
                .toHex());
        // Set inside the transaction and acted on after it, so these two responses are built only
        // once the transaction call has returned.
        bool limited = false;
        bool gone = false;
        connection.transaction([&] {
            // The restaurant and the table, read again and held (FOR KEY SHARE, what the feedback's foreign keys
            // take) until the feedback is in: an owner deleting either (or the account) meanwhile either waits
            // for this post, whose feedback then goes with them, or deleted them before, and the guest gets the
            // page of a code that belongs to no table. The restaurant before the table, in the order a
            // restaurant's deletion takes them, so that neither waits for the other in a circle.
            const PPgResult heldRestaurant = connection.exec(
                "select name from public.restaurants where id = $1::uuid for key share", {restaurantId});
            // When the restaurant is gone, the table is not queried, and the empty result takes
            // the gone branch. The table must still have the same restaurant and token, or it
            // counts as gone too.
            const PPgResult heldTable = heldRestaurant.rowCount() == 0
                ? PPgResult()
                : connection.exec("select label from public.restaurant_tables "
                                  "where id = $1::uuid and restaurant_id = $2::uuid and qr_code_token = $3::uuid for key share",
                                  {tableId, restaurantId, token});
            if (heldTable.rowCount() == 0) {
                gone = true;
                return;
            }
            // Names are taken again from the locked rows, so the thank-you page shows the values
            // current at the insert.
            restaurant = heldRestaurant.text(0, 0);
            label = heldTable.text(0, 0);
            // A limit of zero or below skips both the lock and the count.
            if (m_postsPerMinute > 0) {
                // Posts of one address to one table take turns, so the count below cannot be raced.
                connection.exec("select pg_advisory_xact_lock(hashtext('guest-post:' || $1 || ':' || $2))", {ipHash, tableId});
                // Counts this address's posts to this table within the last minute: with a limit
                // of 3, a fourth post sees 3 >= 3 and is refused.
                const PPgResult recent = connection.exec(
                    "select count(*) from public.feedbacks where restaurant_id = $1::uuid and table_id = $2::uuid "
                    "and ip_hash = $3 and created_at > now() - interval '1 minute'",
                    {restaurantId, tableId, ipHash});
                if (recent.integer(0, 0) >= m_postsPerMinute) {
                    limited = true;
                    return;
                }
            }
            // An empty comment is stored as NULL, and so is its empty analysis, rather than as ''
            // or '{}'.
            connection.exec("insert into public.feedbacks (restaurant_id, table_id, rating, comment, ip_hash, ai_analysis) "
                            "values ($1::uuid, $2::uuid, $3::smallint, $4, $5, $6::jsonb)",
                            {restaurantId, tableId, form.rating, form.comment.isEmpty() ? QVariant() : QVariant(form.comment),
                             ipHash, analysis.isEmpty() ? QVariant() : QVariant(QJsonDocument(analysis).toJson(QJsonDocument::Compact))});
        });
        // At most one flag is set, since each assignment is followed by a return from the lambda.
        if (gone)
            throw unknownCode();
        if (limited) {
            PServerResponse response = errorPage(
                PPageError(429, QStringLiteral("Please wait a moment"),
                           QStringLiteral("Several feedbacks were sent from this table in the last minute. "
                                          "Please wait a minute before you send another one.")),
                action);
            // Sixty seconds match the one-minute window of the count.
            response.setHeader("Retry-After", "60");
            return response;
        }
        return htmlPage(200, QStringLiteral("Thank you"),
                        QStringLiteral("<h1>Thank you!</h1>\n<p>Your feedback for %1 (%2) has been sent.</p>")
                            .arg(escapeHtml(restaurant), escapeHtml(label)));
    } catch (const PPageError& error) {
        // Page errors from the lookup, such as unknownCode, get no back link.
        return errorPage(error);
    } catch (const PPgError& error) {
        // isUnavailable separates an unreachable database (503) from other failures (500); the
        // guest reads the same message either way.
        return errorPage(PPageError(error.isUnavailable() ? 503 : 500, QStringLiteral("Something went wrong"),
                                    QStringLiteral("Your feedback could not be saved. Please try again in a moment.")));
    }
}
