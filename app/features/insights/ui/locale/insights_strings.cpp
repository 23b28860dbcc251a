/*
 * Holds the texts of the AI insights area as one table and hands it to the string table registry
 * at static initialisation. Each row pairs a key of PInsightsStrings with its name and a list of
 * locale and text pairs. The table is built on the first call to rows() and shared afterwards.
 * Placeholders in braces, such as {count}, {rating}, {period} or {datetime}, stay in the text for
 * the caller to fill.
 */
#include "app/features/insights/ui/locale/insights_strings.h"

#include "app/ui/locale/string_table_registry.h"

using namespace Qt::Literals::StringLiterals;

// Returns one function-local static, which C++ initialises once and thread-safely on first use;
// the reference stays valid for the rest of the program.
const QList<PStringTableRow> &PInsightsStrings::rows()
{
    // Each row holds the enum value, the same name as a string, and its translations. Most rows
    // carry only en_US, while aiInsightsTitle carries fifteen locales, en_GB among them. The rows
    // are in case-sensitive alphabetical order of name, so topThemes comes before topicMetaLabel.
    // Some texts are templates: topicMetaLabel expects count and polarity arguments, which the
    // detail view passes through tpArgs, and nextSummaryAt is nothing but its {datetime}
    // placeholder, so the caller's formatting is all the reader sees.
    static const QList<PStringTableRow> table = {
        {aiInsightsAppBarTitle, u"aiInsightsAppBarTitle"_s, {
            {u"en_US"_s, u"AI Insights"_s},
        }},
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
        {avgRatingSuffix, u"avgRatingSuffix"_s, {
            {u"en_US"_s, u"{rating} avg"_s},
        }},
        {categoryAtmosphere, u"categoryAtmosphere"_s, {
            {u"en_US"_s, u"Atmosphere"_s},
        }},
        {categoryDrinks, u"categoryDrinks"_s, {
            {u"en_US"_s, u"Drinks"_s},
        }},
        {categoryFood, u"categoryFood"_s, {
            {u"en_US"_s, u"Food"_s},
        }},
        {categoryService, u"categoryService"_s, {
            {u"en_US"_s, u"Service"_s},
        }},
        {categoryValue, u"categoryValue"_s, {
            {u"en_US"_s, u"Value"_s},
        }},
        {couldNotLoadAiInsights, u"couldNotLoadAiInsights"_s, {
            {u"en_US"_s, u"Could not load AI insights"_s},
        }},
        {currentAnalysisPeriod, u"currentAnalysisPeriod"_s, {
            {u"en_US"_s, u"Analysis period: {period}"_s},
        }},
        {deleteSummaryDialogMessage, u"deleteSummaryDialogMessage"_s, {
            {u"en_US"_s, u"This weekly summary will be removed permanently."_s},
        }},
        {deleteSummaryDialogTitle, u"deleteSummaryDialogTitle"_s, {
            {u"en_US"_s, u"Delete summary?"_s},
        }},
        {deleteSummaryFailed, u"deleteSummaryFailed"_s, {
            {u"en_US"_s, u"Could not delete summary"_s},
        }},
        {deleteSummarySuccess, u"deleteSummarySuccess"_s, {
            {u"en_US"_s, u"Summary deleted"_s},
        }},
        {deleteSummaryTooltip, u"deleteSummaryTooltip"_s, {
            {u"en_US"_s, u"Delete summary"_s},
        }},
        {feedbackCountLabel, u"feedbackCountLabel"_s, {
            {u"en_US"_s, u"{count} feedbacks"_s},
        }},
        {generateSummaryNow, u"generateSummaryNow"_s, {
            {u"en_US"_s, u"Analyze current week"_s},
        }},
        {generatingSummaryNow, u"generatingSummaryNow"_s, {
            {u"en_US"_s, u"Analyzing..."_s},
        }},
        {nextSummaryAt, u"nextSummaryAt"_s, {
            {u"en_US"_s, u"{datetime}"_s},
        }},
        {nextSummaryLabel, u"nextSummaryLabel"_s, {
            {u"en_US"_s, u"Next summary"_s},
        }},
        {nextSummaryScheduleNote, u"nextSummaryScheduleNote"_s, {
            {u"en_US"_s, u"Appears every {weekday} at {time}."_s},
        }},
        {noInsightsCollectMessage, u"noInsightsCollectMessage"_s, {
            {u"en_US"_s, u"AI summaries will appear here as you collect feedback."_s},
        }},
        {noInsightsNextSummaryHint, u"noInsightsNextSummaryHint"_s, {
            {u"en_US"_s, u"The next summary is planned for {datetime}."_s},
        }},
        {noInsightsYet, u"noInsightsYet"_s, {
            {u"en_US"_s, u"No insights yet"_s},
        }},
        {problemsSubtitle, u"problemsSubtitle"_s, {
            {u"en_US"_s, u"Recurring issues found in guest feedback."_s},
        }},
        {problemsTitle, u"problemsTitle"_s, {
            {u"en_US"_s, u"Problems"_s},
        }},
        {recognitionsSubtitle, u"recognitionsSubtitle"_s, {
            {u"en_US"_s, u"Recurring praise found in guest feedback."_s},
        }},
        {recognitionsTitle, u"recognitionsTitle"_s, {
            {u"en_US"_s, u"Recognitions"_s},
        }},
        {regenerateSummaryNow, u"regenerateSummaryNow"_s, {
            {u"en_US"_s, u"Re-analyze current week"_s},
        }},
        {severityHigh, u"severityHigh"_s, {
            {u"en_US"_s, u"High"_s},
        }},
        {severityLow, u"severityLow"_s, {
            {u"en_US"_s, u"Low"_s},
        }},
        {severityMedium, u"severityMedium"_s, {
            {u"en_US"_s, u"Medium"_s},
        }},
        {summaryAlreadyCurrent, u"summaryAlreadyCurrent"_s, {
            {u"en_US"_s, u"The current week is already up to date."_s},
        }},
        {summaryDetailsTitle, u"summaryDetailsTitle"_s, {
            {u"en_US"_s, u"Summary details"_s},
        }},
        {summaryGeneratedSuccess, u"summaryGeneratedSuccess"_s, {
            {u"en_US"_s, u"The current week was analyzed."_s},
        }},
        {summaryNoFeedbackInPeriod, u"summaryNoFeedbackInPeriod"_s, {
            {u"en_US"_s, u"There is not enough feedback in the current week yet."_s},
        }},
        {summaryNotFound, u"summaryNotFound"_s, {
            {u"en_US"_s, u"This summary could not be found."_s},
        }},
        {summaryTriggerFailed, u"summaryTriggerFailed"_s, {
            {u"en_US"_s, u"The current week could not be analyzed right now."_s},
        }},
        {topThemes, u"topThemes"_s, {
            {u"en_US"_s, u"Top themes"_s},
        }},
        {topThemesSubtitle, u"topThemesSubtitle"_s, {
            {u"en_US"_s, u"Recurring details guests mention across written feedback."_s},
        }},
        {topicMetaLabel, u"topicMetaLabel"_s, {
            {u"en_US"_s, u"{count} mentions · {polarity}"_s},
        }},
        {topicPolarityMixed, u"topicPolarityMixed"_s, {
            {u"en_US"_s, u"mixed"_s},
        }},
        {topicPolarityNegative, u"topicPolarityNegative"_s, {
            {u"en_US"_s, u"mostly negative"_s},
        }},
        {topicPolarityNeutral, u"topicPolarityNeutral"_s, {
            {u"en_US"_s, u"neutral"_s},
        }},
        {topicPolarityPositive, u"topicPolarityPositive"_s, {
            {u"en_US"_s, u"mostly positive"_s},
        }},
    };
    // Callers get a const reference to the single table and cannot change it.
    return table;
}

namespace {
// The anonymous namespace keeps this object private to the file. Constructing it during static
// initialisation, before main runs, is the only place here that hands PInsightsStrings to
// PStringTableRegistry.
const PStringTableRegistry::Registration<PInsightsStrings> registration;
} // namespace
