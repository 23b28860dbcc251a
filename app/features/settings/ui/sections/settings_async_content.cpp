/*
 * Switches a section's body between a spinner, an error line and a content widget. showMode
 * records the mode and the error, sets the visibility of all three and calls render to fill the
 * error text. setContent can come before or after a mode is shown, because new content takes its
 * visibility from the current mode.
 */
#include "app/features/settings/ui/sections/settings_async_content.h"

#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/design/typography.h"
#include "app/utils/app_error.h"
#include "platform/widgets/spinner.h"

#include <QLabel>
#include <QVBoxLayout>

PSettingsAsyncContent::PSettingsAsyncContent(QWidget *parent)
    : PScreen(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_spinner = new PSpinner(this);
    m_spinner->setObjectName(QStringLiteral("settingsSectionProgress"));
    m_layout->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("settingsSectionError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    PTypography::setStyle(m_error, PTextTheme::Style::BodyMedium);
    m_error->hide();
    m_layout->addWidget(m_error);
}

void PSettingsAsyncContent::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    // m_content is a QPointer. If the old content was already destroyed elsewhere, data() is null
    // and the delete does nothing.
    delete m_content.data();
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
        // Content set while loading or failed stays hidden until showMode(Content).
        content->setVisible(m_mode == Mode::Content);
    }
}

void PSettingsAsyncContent::showMode(Mode mode, std::exception_ptr error)
{
    m_mode = mode;
    // The error is kept only in Error mode, so a later mode drops it.
    m_failure = mode == Mode::Error ? std::move(error) : nullptr;
    m_spinner->setVisible(mode == Mode::Loading);
    m_error->setVisible(mode == Mode::Error);
    if (m_content)
        m_content->setVisible(mode == Mode::Content);
    render();
}

void PSettingsAsyncContent::render()
{
    if (m_mode != Mode::Error) {
        // Clearing the line keeps a stale message out of a later Error.
        m_error->clear();
        return;
    }
    // The error's own user text, or the translated fallback when it has none.
    m_error->setText(PAppError::readMessage(m_failure, PSettingsStrings::tr(PSettingsStrings::tryAgainLater, this)));
}
