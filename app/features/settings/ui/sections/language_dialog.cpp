#include "app/features/settings/ui/sections/language_dialog.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/sections/settings_choice_row.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/localization.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

PLanguageDialog::PLanguageDialog(const QString &currentTag, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("languageDialog"));
    setModal(true);
    setMinimumWidth(320);

    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    PTypography::setStyle(m_heading, PTextTheme::Style::HeadlineSmall);

    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    const QList<PSupportedAppLanguage> languages = sortedLanguages();
    for (const PSupportedAppLanguage &language : languages) {
        if (!m_rows.isEmpty()) {
            auto *divider = new QFrame(list);
            divider->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("divider"));
            divider->setFixedHeight(1);
            listColumn->addWidget(divider);
        }
        const QString tag = PLocalization::localeTag(language.locale());
        auto *row = new PSettingsChoiceRow(list);
        row->setObjectName(QStringLiteral("languageOption_") + tag);
        // Native names are not translated.
        row->setText(language.nativeName());
        row->setShowsCheckMark(true);
        row->setSelected(tag == currentTag);
        connect(row, &QAbstractButton::clicked, this, [this, tag] {
            m_chosen = tag;
            accept();
        });
        listColumn->addWidget(row);
        m_rows.append(row);
    }

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("languageList"));
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(std::min(list->sizeHint().height(), maximumListHeight));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 12);
    column->setSpacing(0);
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(24, 0, 24, 0);
    headingRow->addWidget(m_heading);
    column->addLayout(headingRow);
    column->addSpacing(16);
    column->addWidget(scroll);

    render();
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

void PLanguageDialog::render()
{
    const QString title = PSettingsStrings::tr(PSettingsStrings::language, this);
    setWindowTitle(title);
    m_heading->setText(title);
}

void PLanguageDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        render();
}
