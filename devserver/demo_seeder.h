#pragma once

#include <QString>

class PPgConnection;

// --demo: a confirmed demo owner with the given e-mail and password (the password is reset to the given one
// on every start), two restaurants with tables, feedback, analyses and a saved QR design (only when the owner
// has no restaurant yet), with a scale a third, large restaurant, and the rows of app_urls and app_versions.
// Every start also moves the demo feedback to the present, rebuilds the summaries and points the first
// restaurant's logo at the demo logo in public storage.
class PDemoSeeder
{
public:
    struct Settings
    {
        QString email;
        QString password;
        QString siteUrl;
        // The server's public storage folder as URL (…/storage/v1/object/public/parlivo_public).
        QString publicFilesUrl;
        // Generated feedback rows of the large restaurant (0: none).
        int scale = 0;
    };

    static void seed(PPgConnection& connection, const Settings& settings);
};
