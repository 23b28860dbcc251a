/*
 * Shows a section's title twice, in a branded app bar and as a centred heading, and keeps both
 * current. The title is a function of the page, called on every render, so a language change shows
 * the new text. render() shows the app bar only while the window is narrow, and resizeEvent
 * renders again so the bar comes and goes as the width changes.
 */
#include "app/ui/widgets/placeholder_page.h"

#include "app/ui/design/typography.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/window_width.h"
#include "platform/widgets/reading_order.h"

#include <QLabel>
#include <QVBoxLayout>

PPlaceholderPage::PPlaceholderPage(ProviderContainer &container, Title title, QWidget *parent)
    : PScreen(container, parent)
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("placeholderPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new PBrandedAppBar(container, m_title(this), {}, this);
    column->addWidget(m_appBar);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("placeholderTitle"));
    PReadingOrder::markTitle(m_heading);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setAlignment(Qt::AlignCenter);
    PTypography::setStyle(m_heading, PTextTheme::Style::HeadlineSmall);
    // Stretch 1 gives the heading all the height below the bar, so its centred alignment puts the
    // title in the middle of the page.
    column->addWidget(m_heading, 1);
    render();
}

QString PPlaceholderPage::title() const
{
    return m_title(this);
}

void PPlaceholderPage::render()
{
    const QString text = title();
    m_appBar->setTitle(text);
    m_appBar->setVisible(!PWindowWidth::isWide(this));
    m_heading->setText(text);
}

void PPlaceholderPage::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    render();
}
