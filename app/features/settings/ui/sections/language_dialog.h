#pragma once

#include "app/ui/locale/supported_app_language.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class PSettingsChoiceRow;
class QLabel;

// Chooses the interface language: one row per supported language, sorted by native name, with 1-pixel
// dividers between them, in a list at most 460 pixels tall. The row of the current tag is selected
// and carries a check mark. Tapping a row accepts with that language's locale tag; the dialog has
// no buttons, and closing it otherwise gives nothing.
//
// objectNames: the rows "languageOption_<tag>" (languageOption_de-DE …).
class PLanguageDialog : public QDialog
{
    Q_OBJECT

public:
    PLanguageDialog(const QString &currentTag, QWidget *parent = nullptr);

    // The tapped language's tag when accepted.
    std::optional<QString> chosenTag() const { return m_chosen; }
    const QList<PSettingsChoiceRow *> &rows() const { return m_rows; }

    // The supported languages sorted by native name, comparing the texts by their character codes.
    static QList<PSupportedAppLanguage> sortedLanguages();

    static constexpr int maximumListHeight = 460;

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    std::optional<QString> m_chosen;
    QLabel *m_heading = nullptr;
    QList<PSettingsChoiceRow *> m_rows;
};
