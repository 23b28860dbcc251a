/*
 * Looks up a key's address in the backend's app_urls table, picks the locale's language column or
 * url_en, and checks the address before handing it out. getUrl queries through the data source's
 * shared client, turns the chosen column into text with presentText, and filters it with
 * isOpenableUrl. A missing row, an empty or unusable address and any thrown error all end in the
 * caller's fallback.
 */
#include "app/data/app_url_repository.h"

#include "app/data/supabase_data_source.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <optional>

namespace {

// The text form of a column that is present; nullopt for null or an absent column.
std::optional<QString> presentText(const QJsonObject &row, const QString &column)
{
    const QJsonValue value = row.value(column);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Numbers keep 17 significant digits, so 3 gives "3".
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    default: {
        // Arrays and objects become compact JSON text, so such a column is a non-empty string and
        // must then pass the address check.
        const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
        return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    }
    }
}

} // namespace

PAppUrlRepository::PAppUrlRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger)
    : m_supabase(std::move(supabase))
    , m_logger(std::move(logger))
{
}

PAppUrlRepository::~PAppUrlRepository() = default;

bool PAppUrlRepository::isOpenableUrl(const QString &url)
{
    // The whitespace is trimmed only for this check; getUrl returns the untrimmed text it read.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    // Only http and https need a host, so "https:foo" parses but is refused.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !parsed.host().isEmpty();
    // mailto carries its recipient in the path, so "mailto:" alone is refused.
    if (scheme == QLatin1String("mailto"))
        return !parsed.path().isEmpty();
    return false;
}

// The coroutine copies what it needs before its first suspension and does not touch the
// repository after it.
QCoro::Task<QString> PAppUrlRepository::getUrl(QString key, PLocale locale, QString fallback)
{
    const ParlivoLoggerPtr logger = m_logger;
    const std::shared_ptr<PSupabaseDataSource> supabase = m_supabase;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<PBackendClient> client = supabase->sharedClient();
        // Filtering on is_active hides disabled rows; no matching row gives nullopt.
        const std::optional<QJsonObject> row = co_await client->from(QStringLiteral("app_urls"))
                                                   .select(QStringLiteral("url_en, url_de"))
                                                   .eq(QStringLiteral("key"), key)
                                                   .eq(QStringLiteral("is_active"), true)
                                                   .maybeSingle();
        if (!row)
            co_return fallback;

        QString url;
        // A language other than en or de names a column the query did not select, so presentText
        // finds it absent and url_en is used.
        const std::optional<QString> localized = presentText(*row, QStringLiteral("url_") + locale.languageCode());
        const std::optional<QString> english = presentText(*row, QStringLiteral("url_en"));
        // An empty text counts as missing, so an empty url_de falls through to url_en.
        if (localized && !localized->isEmpty())
            url = *localized;
        else if (english && !english->isEmpty())
            url = *english;
        else
            co_return fallback;

        if (!isOpenableUrl(url)) {
            logger->w(QStringLiteral("PAppUrlRepository.getUrl: address for key=%1 is not http, https or mailto; "
                                     "using the built-in address")
                          .arg(key));
            co_return fallback;
        }
        co_return url;
    } catch (...) {
        failure = std::current_exception();
    }
    logger->w(QStringLiteral("PAppUrlRepository.getUrl failed for key=") + key);
    logger->d(QStringLiteral("PAppUrlRepository.getUrl error: ") + PErrors::text(failure));
    co_return fallback;
}
