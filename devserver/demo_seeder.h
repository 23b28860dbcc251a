#pragma once

#include <QString>

class PPgConnection;

// --demo: a confirmed demo owner with the given e-mail and password (the password is reset to the given one
// on every start), two restaurants with tables, feedback, analyses and summaries (only when the owner has no
// restaurant yet), and the rows of app_urls and app_versions.
class PDemoSeeder
{
public:
    static void seed(PPgConnection& connection, const QString& email, const QString& password, const QString& siteUrl);
};
