/*
 * Defines the dashboard string table: rows() returns a function-local static list that maps each
 * key to its name and its text per locale, built on first call and then shared. The
 * unnamed-namespace Registration object is constructed during static initialisation, tying
 * PDashboardStrings to the string table registry.
 */
#include "app/features/dashboard/ui/locale/dashboard_strings.h"

#include "app/ui/locale/string_table_registry.h"

using namespace Qt::Literals::StringLiterals;

const QList<PStringTableRow> &PDashboardStrings::rows()
{
    // Each row holds the enum key, its name as text and one translation per locale code.
    static const QList<PStringTableRow> table = {
        {dashboardTitle, u"dashboardTitle"_s, {
            {u"en_US"_s, u"Dashboard"_s},
            {u"cs_CZ"_s, u"Přehled"_s},
            {u"da_DK"_s, u"Oversigt"_s},
            {u"nl_NL"_s, u"Dashboard"_s},
            {u"en_GB"_s, u"Dashboard"_s},
            {u"fr_FR"_s, u"Tableau de bord"_s},
            {u"de_DE"_s, u"Dashboard"_s},
            {u"el_GR"_s, u"Πίνακας ελέγχου"_s},
            {u"it_IT"_s, u"Dashboard"_s},
            {u"pl_PL"_s, u"Panel"_s},
            {u"pt_PT"_s, u"Painel"_s},
            {u"pt_BR"_s, u"Painel"_s},
            {u"ru_RU"_s, u"Обзор"_s},
            {u"es_ES"_s, u"Panel"_s},
            {u"sv_SE"_s, u"Översikt"_s},
        }},
    };
    return table;
}

namespace {
const PStringTableRegistry::Registration<PDashboardStrings> registration;
} // namespace
