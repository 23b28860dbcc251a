/*
 * Builds a header row with a back tool button and a wrapping bold title, and forwards clicks on
 * the button to the back action given at construction. The title text is kept only in the label,
 * so setTitle and title write and read the label directly. render sets the back button's localized
 * tool tip and its back icon. The constructor runs render once at its end, after the button
 * exists.
 */
#include "app/features/settings/ui/pages/settings_desktop_header.h"

#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/back_text.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/reading_order.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// Side of the square back button in pixels; the 24-pixel icon sits inside it.
constexpr int backButtonSize = 40;

} // namespace

PSettingsDesktopHeader::PSettingsDesktopHeader(const QString &title, BackAction back, QWidget *parent)
    : PScreen(parent)
    , m_backAction(std::move(back))
{
    setObjectName(QStringLiteral("settingsDesktopHeader"));

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("settingsDesktopHeaderBack"));
    m_back->setAutoRaise(true);
    m_back->setFixedSize(backButtonSize, backButtonSize);
    m_back->setIconSize(QSize(24, 24));
    m_back->setCursor(Qt::PointingHandCursor);
    // An empty back action makes the click do nothing, instead of calling an empty std::function,
    // which would throw.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_backAction)
            m_backAction();
    });

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsDesktopHeaderTitle"));
    PReadingOrder::markTitle(m_title);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    PTypography::setStyle(m_title, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(m_title, 700);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(m_title, 1, Qt::AlignVCenter);

    setTitle(title);
    // The back arrow takes its colour from the theme.
    followTheme();
    render();
}

void PSettingsDesktopHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString PSettingsDesktopHeader::title() const
{
    return m_title->text();
}

void PSettingsDesktopHeader::render()
{
    // Both are looked up from this widget, and the icon is drawn at the device pixel ratio so it
    // stays sharp on high-density screens.
    PAccessibleName::setToolTip(m_back, PBackText::of(this));
    m_back->setIcon(PAppIcons::icon(PAppIcons::Kind::Back, 24, PColors::textPrimary(this), devicePixelRatioF()));
}
