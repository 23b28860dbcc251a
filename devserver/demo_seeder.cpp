#include "demo_seeder.h"

#include "pg_connection.h"

void PDemoSeeder::seed(PPgConnection& connection, const QString& email, const QString& password, const QString& siteUrl)
{
    connection.transaction([&] {
        const PPgResult existing = connection.exec("select id from auth.users where lower(email) = lower($1)", {email});
        QString userId;
        if (existing.rowCount() == 0) {
            const PPgResult inserted = connection.exec(
                "insert into auth.users (email, encrypted_password, email_confirmed_at, raw_user_meta_data) "
                "values (lower($1), crypt($2, gen_salt('bf', 10)), now(), "
                "'{\"name\": \"Demo Owner\", \"language\": \"en-US\", \"newsletter_consent\": false}') returning id",
                {email, password});
            userId = inserted.text(0, 0);
        } else {
            userId = existing.text(0, 0);
            connection.exec("update auth.users set encrypted_password = crypt($2, gen_salt('bf', 10)), "
                            "email_confirmed_at = coalesce(email_confirmed_at, now()) where id = $1",
                            {userId, password});
        }
        connection.exec("select devserver.seed_public($1)", {siteUrl});
        connection.exec("select devserver.seed_demo($1)", {userId});
    });
}
