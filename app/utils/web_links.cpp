/*
 * Resolves the addresses of website pages by key and locale, and opens addresses outside the
 * application. getAppURL and getStoreURL first build the built-in address from fallbackPaths and
 * the website base URL. They then pass it to lookUp, which returns it unchanged when there is no
 * container, no lookup, or any exception. The page getters only wrap getAppURL's text in a QUrl.
 */
#include "app/utils/web_links.h"

#include "app/app_config.h"
#include "app/utils/base_providers.h"
#include "platform/plugins/plugins.h"

#include <QHash>

namespace {

struct Paths
{
    const char *german;
    const char *other;
};

const QHash<QString, Paths> &fallbackPaths()
{
    // The homepage maps to the bare base URL in both languages.
    static const QHash<QString, Paths> paths{
        {QStringLiteral("homepage"), {"", ""}},
        {QStringLiteral("privacy"), {"/de/datenschutz", "/en/privacy"}},
        {QStringLiteral("terms"), {"/de/agb", "/en/terms"}},
        {QStringLiteral("impressum"), {"/de/impressum", "/en/legal"}},
        {QStringLiteral("faq"), {"/de/faq", "/en/faq"}},
        {QStringLiteral("contact"), {"/de/kontakt", "/en/contact"}},
        {QString::fromLatin1(storeUrlKey), {"/de/download", "/en/download"}},
    };
    return paths;
}

// The address through the application's container; the fallback without a container or a lookup,
// and on any failure.
QCoro::Task<QString> lookUp(QString key, PLocale locale, QString fallback)
{
    ProviderContainer *container = appContainer();
    if (!container)
        co_return fallback;
    try {
        // Reading the container may throw; the catch below turns that, and any failure of the
        // lookup's task, into the fallback.
        const PAppUrlLookup lookup = container->read(appUrlLookupProvider);
        if (lookup) {
            auto found = lookup(key, locale, fallback);
            co_return co_await std::move(found);
        }
    } catch (...) {
    }
    co_return fallback;
}

} // namespace

const Provider<PAppUrlLookup> appUrlLookupProvider{QStringLiteral("appUrlLookupProvider"),
                                                   [](Ref &) { return PAppUrlLookup(); }};

QString fallbackAppURL(const QString &key, const PLocale &locale, const QString &websiteBaseUrl)
{
    const auto found = fallbackPaths().constFind(key);
    // An unknown key gives "", which getAppURL still hands to lookUp as the fallback.
    if (found == fallbackPaths().constEnd())
        return {};
    const QString base = websiteBaseUrl.isEmpty() ? QString::fromUtf8(ParlivoConfig::websiteUrl) : websiteBaseUrl;
    // Only the language code decides. For "privacy", a "de" locale gets "/de/datenschutz" and any
    // other gets "/en/privacy", appended to the base with no separator added.
    const bool german = locale.languageCode() == QLatin1String("de");
    return base + QString::fromLatin1(german ? found->german : found->other);
}

QString fallbackStoreURL(const PLocale &locale, const QString &websiteBaseUrl)
{
    return fallbackAppURL(QString::fromLatin1(storeUrlKey), locale, websiteBaseUrl);
}

QCoro::Task<QString> getAppURL(QString key, PLocale locale)
{
    const QString fallback = fallbackAppURL(key, locale);
    co_return co_await lookUp(key, locale, fallback);
}

QCoro::Task<QUrl> getPrivacyPolicyURL(PLocale locale)
{
    co_return QUrl(co_await getAppURL(QStringLiteral("privacy"), locale));
}

QCoro::Task<QUrl> getTermsAndConditionsURL(PLocale locale)
{
    co_return QUrl(co_await getAppURL(QStringLiteral("terms"), locale));
}

QCoro::Task<QUrl> getContactURL(PLocale locale)
{
    co_return QUrl(co_await getAppURL(QStringLiteral("contact"), locale));
}

QCoro::Task<QUrl> getFaqURL(PLocale locale)
{
    co_return QUrl(co_await getAppURL(QStringLiteral("faq"), locale));
}

QCoro::Task<QUrl> getImpressumURL(PLocale locale)
{
    co_return QUrl(co_await getAppURL(QStringLiteral("impressum"), locale));
}

QCoro::Task<QString> getStoreURL(PLocale locale)
{
    const QString fallback = fallbackStoreURL(locale);
    co_return co_await lookUp(QString::fromLatin1(storeUrlKey), locale, fallback);
}

QCoro::Task<bool> launchExternalURL(QUrl url)
{
    // Unlike lookUp, nothing here catches, so a failure of the registry or of the plug-in's launch
    // reaches the caller.
    const std::shared_ptr<PUrlLauncherPlugin> launcher = PPluginRegistry::instance().get<PUrlLauncherPlugin>();
    co_return co_await launcher->launch(url);
}

QCoro::Task<bool> launchPortalURL()
{
    // No in-app browser view exists on this desktop: the portal opens in the default browser.
    const std::shared_ptr<PUrlLauncherPlugin> launcher = PPluginRegistry::instance().get<PUrlLauncherPlugin>();
    co_return co_await launcher->launch(QUrl(QString::fromUtf8(ParlivoConfig::webPortalUrl)));
}
