#include "app/features/insights/ui/locale/insights_strings.h"

#include "app/ui/locale/string_table_registry.h"

using namespace Qt::Literals::StringLiterals;

const QList<PStringTableRow> &PInsightsStrings::rows()
{
    static const QList<PStringTableRow> table = {
        {aiInsightsTitle, u"aiInsightsTitle"_s, {
            {u"en_US"_s, u"AI insights"_s},
            {u"cs_CZ"_s, u"AI analýzy"_s},
            {u"da_DK"_s, u"AI-indsigter"_s},
            {u"nl_NL"_s, u"AI-inzichten"_s},
            {u"en_GB"_s, u"AI insights"_s},
            {u"fr_FR"_s, u"Analyses IA"_s},
            {u"de_DE"_s, u"KI-Einblicke"_s},
            {u"el_GR"_s, u"Αναλύσεις AI"_s},
            {u"it_IT"_s, u"Approfondimenti IA"_s},
            {u"pl_PL"_s, u"Analizy AI"_s},
            {u"pt_PT"_s, u"Análises de IA"_s},
            {u"pt_BR"_s, u"Insights de IA"_s},
            {u"ru_RU"_s, u"AI-аналитика"_s},
            {u"es_ES"_s, u"Análisis de IA"_s},
            {u"sv_SE"_s, u"AI-insikter"_s},
        }},
    };
    return table;
}

namespace {
const PStringTableRegistry::Registration<PInsightsStrings> registration;
} // namespace
