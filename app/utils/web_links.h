#pragma once

#include "app/ui/locale/locale.h"
#include "platform/state/state.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

// The website's pages (legal notice, privacy, terms, FAQ, contact, download) and the web portal.
// Addresses are looked up in the backend's app_urls by key and language, with built-in fallbacks
// on the website.

// The key of the download page for this platform.
inline constexpr const char *storeUrlKey = "store_macos";

// The built-in address of a key: the website base URL followed by the key's path in German when the
// locale's language is "de", in English otherwise; "" for a key without a built-in address.
// websiteBaseUrl defaults to the build-time setting.
QString fallbackAppURL(const QString &key, const PLocale &locale, const QString &websiteBaseUrl = {});
// The built-in address of the download page ("store_macos").
QString fallbackStoreURL(const PLocale &locale, const QString &websiteBaseUrl = {});


// Looks the address of a key up for a locale; `fallback` when there is none. Never fails.
using PAppUrlLookup = std::function<QCoro::Task<QString>(QString key, PLocale locale, QString fallback)>;
// Where the addresses below are looked up: nowhere by default, so every address is the built-in
// one; start-up points it at the backend's app_urls (PAppStartup::bindings).
extern const Provider<PAppUrlLookup> appUrlLookupProvider;

// The address of a key for the locale: the lookup of the application's container, else the
// built-in address. Never fails.
QCoro::Task<QString> getAppURL(QString key, PLocale locale);
QCoro::Task<QUrl> getPrivacyPolicyURL(PLocale locale);
QCoro::Task<QUrl> getTermsAndConditionsURL(PLocale locale);
QCoro::Task<QUrl> getContactURL(PLocale locale);
QCoro::Task<QUrl> getFaqURL(PLocale locale);
QCoro::Task<QUrl> getImpressumURL(PLocale locale);
// The download page's address ("store_macos", with the built-in download page). Never fails.
QCoro::Task<QString> getStoreURL(PLocale locale);

// Opens the address outside the application (the default browser, or the mail client for mailto)
// through the URL plug-in; whether that worked. Fails with the plug-in's failure.
QCoro::Task<bool> launchExternalURL(QUrl url);
// Opens the web portal (the build-time setting) through the URL plug-in; whether that worked.
QCoro::Task<bool> launchPortalURL();
