/*
 * Seeds the demo in one transaction: it finds or creates the owner, resets its password and calls
 * the devserver seeding functions in a fixed order, then vacuums the feedback table after the
 * commit.
 */
#include "demo_seeder.h"

#include "pg_connection.h"

void PDemoSeeder::seed(PPgConnection& connection, const Settings& settings)
{
    connection.transaction([&] {
        // Committed for good before the vacuum below: only then can it mark the rows visible to everyone.
        connection.exec("set local synchronous_commit = on");
        // The lookup ignores case and the insert stores the lowered address, so a later start
        // finds the same owner again.
        const PPgResult existing = connection.exec("select id from auth.users where lower(email) = lower($1)", {settings.email});
        QString userId;
        if (existing.rowCount() == 0) {
            const PPgResult inserted = connection.exec(
                "insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data) "
                "values (lower($1), crypt($2, gen_salt('bf', 10)), now(), "
                "'{\"name\": \"Demo Owner\", \"language\": \"en-US\", \"newsletter_consent\": false}') returning id",
                {settings.email, settings.password});
            userId = inserted.text(0, 0);
        } else {
            userId = existing.text(0, 0);
            // An existing owner keeps its confirmation time, and only an unconfirmed one gets
            // now(); gen_salt('bf', 10) makes a bcrypt hash of cost 10.
            connection.exec("update auth.users set encrypted_password = crypt($2, gen_salt('bf', 10)), "
                            "email_confirmed_at = coalesce(email_confirmed_at, now()) where id = $1",
                            {userId, settings.password});
            // Removes the rows of auth.password_failures for the address, so failures recorded
            // before this start are gone together with the old password.
            connection.exec("delete from auth.password_failures where email = lower($1)", {settings.email});
        }
        connection.exec("select devserver.seed_public($1)", {settings.siteUrl});
        connection.exec("select devserver.seed_demo($1)", {userId});
        if (settings.scale > 0)
            connection.exec("select devserver.seed_demo_scale($1, $2)", {userId, settings.scale});
        // Runs on every start after the seeding functions, with the logo address built from the
        // public files URL.
        connection.exec("select devserver.refresh_demo($1, $2)",
                        {userId, settings.publicFilesUrl + QStringLiteral("/demo/trattoria-aurora.png")});
    });
    // Moved or generated rows: fresh statistics and visibility for the first reads.
    connection.exec("VACUUM (ANALYZE) public.feedbacks");
}
