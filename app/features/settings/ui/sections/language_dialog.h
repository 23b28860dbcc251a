#pragma once

#include "app/features/settings/ui/sections/settings_choice_dialog.h"
#include "app/ui/locale/supported_app_language.h"

// Chooses the interface language: one row per supported language, sorted by native name, with
// 1-pixel dividers between them, in a list at most 460 pixels tall. The row of the current tag is
// selected and carries a check mark. Tapping a row accepts with that language's locale tag; the
// dialog has no buttons.
//
// objectNames: the rows "languageOption_<tag>" (languageOption_de-DE …), the list "languageList".
class PLanguageDialog : public PSettingsChoiceDialog
{
    Q_OBJECT

public:
    PLanguageDialog(const QString &currentTag, QWidget *parent = nullptr);

    // The tapped language's tag when accepted.
    std::optional<QString> chosenTag() const;

    // The supported languages sorted by native name, comparing the texts by their character codes.
    static QList<PSupportedAppLanguage> sortedLanguages();

    static constexpr int maximumListHeight = 460;

private:
    QStringList m_tags;
};
