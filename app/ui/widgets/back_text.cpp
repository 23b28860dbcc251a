/*
 * Maps a widget's interface language to the word for "Back" through a fixed table of thirteen
 * languages, with English as the fallback.
 */
#include "app/ui/widgets/back_text.h"

#include "app/ui/locale/localization.h"

#include <QHash>
#include <QWidget>

namespace {

// By language code.
const QHash<QString, QString> &backWords()
{
    static const QHash<QString, QString> words{
        {QStringLiteral("en"), QStringLiteral("Back")},     {QStringLiteral("de"), QStringLiteral("Zurück")},
        {QStringLiteral("fr"), QStringLiteral("Retour")},   {QStringLiteral("es"), QStringLiteral("Atrás")},
        {QStringLiteral("it"), QStringLiteral("Indietro")}, {QStringLiteral("nl"), QStringLiteral("Terug")},
        {QStringLiteral("pl"), QStringLiteral("Wstecz")},   {QStringLiteral("pt"), QStringLiteral("Voltar")},
        {QStringLiteral("sv"), QStringLiteral("Tillbaka")}, {QStringLiteral("da"), QStringLiteral("Tilbage")},
        {QStringLiteral("cs"), QStringLiteral("Zpět")},     {QStringLiteral("el"), QStringLiteral("Πίσω")},
        {QStringLiteral("ru"), QStringLiteral("Назад")},
    };
    return words;
}

} // namespace

namespace PBackText {

QString of(const QWidget *context)
{
    const QString language = PLocalization::of(context).locale().languageCode();
    // The lookup uses the language code alone, so a regional locale such as de_AT still finds
    // "Zurück", and any code that is not in the table gets "Back".
    return backWords().value(language, QStringLiteral("Back"));
}

} // namespace PBackText
