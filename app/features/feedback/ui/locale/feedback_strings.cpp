/*
 * Supplies the feedback area's texts per locale as a table built on the first call to rows(), and
 * registers PFeedbackStrings with the string table registry through a namespace-scope object.
 */
#include "app/features/feedback/ui/locale/feedback_strings.h"

#include "app/ui/locale/string_table_registry.h"

using namespace Qt::Literals::StringLiterals;

const QList<PStringTableRow> &PFeedbackStrings::rows()
{
    // A function-local static, built once on the first call and kept for the program's life, so
    // the returned reference stays valid; each row holds a key, its name as text and one text per
    // locale.
    static const QList<PStringTableRow> table = {
        {feedbackTitle, u"feedbackTitle"_s, {
            {u"en_US"_s, u"Feedback"_s},
            {u"cs_CZ"_s, u"Zpětná vazba"_s},
            {u"da_DK"_s, u"Feedback"_s},
            {u"nl_NL"_s, u"Feedback"_s},
            {u"en_GB"_s, u"Feedback"_s},
            {u"fr_FR"_s, u"Avis"_s},
            {u"de_DE"_s, u"Feedback"_s},
            {u"el_GR"_s, u"Σχόλια"_s},
            {u"it_IT"_s, u"Feedback"_s},
            {u"pl_PL"_s, u"Opinie"_s},
            {u"pt_PT"_s, u"Comentários"_s},
            {u"pt_BR"_s, u"Feedback"_s},
            {u"ru_RU"_s, u"Отзывы"_s},
            {u"es_ES"_s, u"Opiniones"_s},
            {u"sv_SE"_s, u"Omdömen"_s},
        }},
    };
    return table;
}

namespace {
// Constructed during static initialization of this translation unit, before main runs.
const PStringTableRegistry::Registration<PFeedbackStrings> registration;
} // namespace
