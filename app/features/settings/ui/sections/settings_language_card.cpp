/*
 * Shows the interface language in effect beside a change button, and stores a new choice through
 * the settings notifier. setState() stores the settings row and the pending-write flag and calls
 * render(). render() lets PSettingsAsyncContent show waiting or error states, and fills the name
 * and button only once the row has a value. A click starts showLanguageDialog() as a detached
 * coroutine, which asks the dialog for a tag and hands it to the notifier through runAction().
 * Colours live in style sheets rebuilt on each palette change.
 */
#include "app/features/settings/ui/sections/settings_language_card.h"

#include "app/features/settings/domain/settings_providers.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/features/settings/ui/sections/language_dialog.h"
#include "app/features/settings/ui/sections/settings_async_content.h"
#include "app/features/settings/ui/sections/settings_pending_focus.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/localization.h"
#include "app/ui/owner_action.h"
#include "platform/async/async.h"
#include "platform/state/state.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PSettingsLanguageCard::PSettingsLanguageCard(ProviderContainer &container, QWidget *parent)
    : PScreenOf<PSettingsSectionCard>(container, parent)
{
    setObjectName(QStringLiteral("settingsLanguageCard"));

    // The async wrapper holds the row; the card gets the wrapper through setContent() below.
    m_body = new PSettingsAsyncContent;
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_name = new QLabel(content);
    m_name->setObjectName(QStringLiteral("settingsLanguageName"));
    m_name->setTextFormat(Qt::PlainText);
    PTypography::setStyle(m_name, PTextTheme::Style::BodyMedium);
    PTypography::setWeight(m_name, 600);
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // "Português (Brasil)" beside the button is wider than a narrow window leaves it.
    m_name->setWordWrap(true);

    // Its text is set in render(), so it follows the current language on each render.
    m_change = new QPushButton(content);
    m_change->setObjectName(QStringLiteral("settingsLanguageButton"));
    m_change->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("outlined"));
    m_change->setCursor(Qt::PointingHandCursor);

    row->addWidget(m_name, 1);
    row->addWidget(m_change);
    m_body->setContent(content);
    setContent(m_body);

    connect(m_change, &QPushButton::clicked, this, [this] {
        // A focused button can stay enabled while a write is pending (PSettingsPendingFocus), so
        // the pending flag is checked here too.
        if (!m_mutationPending)
            PAsync::fireAndForget(showLanguageDialog());
    });

    // render() only sets texts and the enabled state, so the colours are applied separately first.
    renderColors();
    render();
}

void PSettingsLanguageCard::setState(const AsyncValue<UserSettings> &settings, bool mutationPending)
{
    m_settings = settings;
    m_mutationPending = mutationPending;
    render();
}

void PSettingsLanguageCard::render()
{
    setTitle(PSettingsStrings::tr(PSettingsStrings::language, this));
    setSubtitle(std::nullopt);
    // Waiting or failed leaves the name and button as they were; the async content shows its own
    // state instead.
    if (m_body->showValue(m_settings) != PSettingsAsyncContent::Mode::Content)
        return;
    // The language in effect, not the row's value: it changes once the notifier has applied it.
    m_name->setText(PLocalization::displayNameForLocale(PLocalization::of(this).locale()));
    m_change->setText(PSettingsStrings::tr(PSettingsStrings::changeAction, this));
    // "Change" says which language it changes: a screen reader says a button's description after it.
    if (m_change->accessibleDescription() != m_name->text())
        m_change->setAccessibleDescription(m_name->text());
    PSettingsPendingFocus::setEnabled(m_change, !m_mutationPending);
}

void PSettingsLanguageCard::renderColors()
{
    using css = PThemeStyleSheet;
    // The colours are baked into style sheet text and stay fixed until renderColors() runs again.
    m_name->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: 14px; padding: 12px 14px; }")
                              .arg(css::css(PColors::cardSurface(this))));
    m_change->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; background-color: %3; }"
                                           "QPushButton:focus { border: 2px solid %1; }"
                                           "QPushButton:disabled { color: %4; }")
                                .arg(css::css(PColors::primary(this)), css::css(PColors::border(this)),
                                     css::css(PColors::primarySoft(this)), css::css(PColors::textSecondary(this))));
}

QCoro::Task<void> PSettingsLanguageCard::showLanguageDialog()
{
    const QString currentTag = PLocalization::localeTag(PLocalization::of(this).locale());
    // The dialog starts at the current tag; the awaited value is empty when it closes without a
    // choice.
    auto choice = ask(new PLanguageDialog(currentTag, this), &PLanguageDialog::chosenTag);
    const std::optional<QString> tag = co_await std::move(choice);
    if (!tag)
        co_return;
    // Also when it is the language in effect: the row and the device then agree again.
    POwnerAction::starts();
    auto update = container().notifier(settingsNotifierProvider).updateLanguage(*tag);
    // runAction() gets the message to show if the update fails.
    auto run = runAction(std::move(update), PSettingsStrings::tr(PSettingsStrings::languageUpdateFailed, this));
    co_await std::move(run);
}

void PSettingsLanguageCard::changeEvent(QEvent *event)
{
    PScreenOf<PSettingsSectionCard>::changeEvent(event);
    // The style sheets hold literal colours, so a palette change must rebuild them.
    if (event->type() == QEvent::PaletteChange)
        renderColors();
}
