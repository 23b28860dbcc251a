/*
 * Holds this area's translated texts as one static table, with one row per Key. Each row holds the
 * key, its name as a string, and a text for each of fifteen locales. The table is built on the
 * first call to rows() and then returned by reference for the life of the process. A
 * namespace-scope Registration object ties the class to PStringTableRegistry during static
 * initialization, with no call needed from elsewhere.
 */
#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"

#include "app/ui/locale/string_table_registry.h"

using namespace Qt::Literals::StringLiterals;

const QList<PStringTableRow> &PQrCodesStrings::rows()
{
    // Each row's enum key and its name string must agree, and every locale listed needs an entry.
    static const QList<PStringTableRow> table = {
        {qrCodesTitle, u"qrCodesTitle"_s, {
            {u"en_US"_s, u"QR codes"_s},
            {u"cs_CZ"_s, u"QR kódy"_s},
            {u"da_DK"_s, u"QR-koder"_s},
            {u"nl_NL"_s, u"QR-codes"_s},
            {u"en_GB"_s, u"QR codes"_s},
            {u"fr_FR"_s, u"Codes QR"_s},
            {u"de_DE"_s, u"QR-Codes"_s},
            {u"el_GR"_s, u"Κωδικοί QR"_s},
            {u"it_IT"_s, u"Codici QR"_s},
            {u"pl_PL"_s, u"Kody QR"_s},
            {u"pt_PT"_s, u"Códigos QR"_s},
            {u"pt_BR"_s, u"Códigos QR"_s},
            {u"ru_RU"_s, u"QR-коды"_s},
            {u"es_ES"_s, u"Códigos QR"_s},
            {u"sv_SE"_s, u"QR-koder"_s},
        }},
        {tableAutoLabelPrefix, u"tableAutoLabelPrefix"_s, {
            {u"en_US"_s, u"Table"_s},
            {u"cs_CZ"_s, u"Stůl"_s},
            {u"da_DK"_s, u"Bord"_s},
            {u"nl_NL"_s, u"Tafel"_s},
            {u"en_GB"_s, u"Table"_s},
            {u"fr_FR"_s, u"Table"_s},
            {u"de_DE"_s, u"Tisch"_s},
            {u"el_GR"_s, u"Τραπέζι"_s},
            {u"it_IT"_s, u"Tavolo"_s},
            {u"pl_PL"_s, u"Stolik"_s},
            {u"pt_PT"_s, u"Mesa"_s},
            {u"pt_BR"_s, u"Mesa"_s},
            {u"ru_RU"_s, u"Стол"_s},
            {u"es_ES"_s, u"Mesa"_s},
            {u"sv_SE"_s, u"Bord"_s},
        }},
    };
    return table;
}

namespace {
// Its constructor runs before main, so nothing else has to register this table.
const PStringTableRegistry::Registration<PQrCodesStrings> registration;
} // namespace
