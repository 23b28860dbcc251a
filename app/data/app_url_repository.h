#pragma once

#include "app/ui/locale/locale.h"
#include "app/utils/parlivo_logger.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class PSupabaseDataSource;

// Reads the website's addresses from the backend table app_urls by key and language.
class PAppUrlRepository
{
public:
    PAppUrlRepository(std::shared_ptr<PSupabaseDataSource> supabase, ParlivoLoggerPtr logger);
    ~PAppUrlRepository();

    PAppUrlRepository(const PAppUrlRepository &) = delete;
    PAppUrlRepository &operator=(const PAppUrlRepository &) = delete;

    // The active row's address for the key: the column of the locale's language when it holds a
    // non-empty text (only url_en and url_de are read), else url_en when non-empty, else the
    // fallback. An address that is not http, https or mailto is never handed out: the fallback
    // comes instead, with a warning. Never fails: any failure gives the fallback and a warning.
    QCoro::Task<QString> getUrl(QString key, PLocale locale, QString fallback);

    // Whether an address read from app_urls may be opened: a valid http or https address with a
    // host, or a mailto address.
    static bool isOpenableUrl(const QString &url);

private:
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    ParlivoLoggerPtr m_logger;
};
