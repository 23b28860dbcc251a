/*
 * Builds the language picker on top of PSettingsChoiceDialog, with one row per supported language
 * in native-name order. m_tags is filled in step with the rows, so a chosen row index maps
 * straight back to a locale tag in chosenTag.
 */
#include "app/features/settings/ui/sections/language_dialog.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/locale/localization.h"

#include <algorithm>

namespace {

PSettingsChoiceDialog::Setup languageSetup()
{
    PSettingsChoiceDialog::Setup setup;
    setup.objectName = QStringLiteral("languageDialog");
    setup.minimumWidth = 320;
    setup.title = [](const QObject *context) { return PSettingsStrings::tr(PSettingsStrings::language, context); };
    setup.dividers = true;
    setup.checkMarks = true;
    setup.maximumListHeight = PLanguageDialog::maximumListHeight;
    setup.listName = QStringLiteral("languageList");
    return setup;
}

} // namespace

PLanguageDialog::PLanguageDialog(const QString &currentTag, QWidget *parent)
    : PSettingsChoiceDialog(languageSetup(), parent)
{
    // sortedLanguages() is evaluated once, and addRow and m_tags.append run in the same loop, so
    // index i refers to the same language in both.
    for (const PSupportedAppLanguage &language : sortedLanguages()) {
        const QString tag = PLocalization::localeTag(language.locale());
        // Native names are not translated.
        const QString name = language.nativeName();
        // The name is captured by value and the context is ignored, since the row shows the native
        // name in every interface language. A row is selected only when its tag equals currentTag
        // exactly.
        addRow(QStringLiteral("languageOption_") + tag, [name](const QObject *) { return name; }, tag == currentTag);
        m_tags.append(tag);
    }
    finishRows();
    render();
}

std::optional<QString> PLanguageDialog::chosenTag() const
{
    if (const std::optional<int> index = chosenIndex())
        return m_tags.value(*index);
    return std::nullopt;
}

QList<PSupportedAppLanguage> PLanguageDialog::sortedLanguages()
{
    QList<PSupportedAppLanguage> languages = PLocalization::supportedLanguages();
    // QString's operator< compares UTF-16 code units: the character codes, no collation.
    std::stable_sort(languages.begin(), languages.end(),
                     [](const PSupportedAppLanguage &a, const PSupportedAppLanguage &b) {
                         return a.nativeName() < b.nativeName();
                     });
    return languages;
}
