/*
 * Builds one restaurant row and routes its three taps to the caller's actions. The constructor
 * stores the restaurant, the two flags and the actions, creates the avatar, the name label, the
 * rename button and, only when deletion is allowed, the delete button, and lays them out in one
 * row. Every click handler hands the stored restaurant to its action, and only when that action is
 * set. render() applies the theme's colours, the accessible names, the icons and the tool tips;
 * followTheme() keeps them in step with the theme.
 */
#include "app/features/settings/ui/pages/restaurant_list_tile.h"

#include "app/features/restaurant/ui/locale/restaurant_strings.h"
#include "app/features/settings/ui/locale/settings_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "platform/widgets/accessible_name.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QToolButton>

namespace {

constexpr int iconButtonSize = 36;
constexpr int tileIconSize = 20;

// Each icon button is a flat, 36 pixel square tool button holding a 20 pixel icon.
QToolButton *iconButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(iconButtonSize, iconButtonSize);
    button->setIconSize(QSize(tileIconSize, tileIconSize));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

PRestaurantListTile::PRestaurantListTile(RestaurantModel restaurant, bool selected, bool canDelete, Action rename,
                                         Action remove, Action select, QWidget *parent)
    : PScreenOf<PTapArea>(parent)
    , m_restaurant(std::move(restaurant))
    , m_selected(selected)
    , m_canDelete(canDelete)
    , m_renameAction(std::move(rename))
    , m_deleteAction(std::move(remove))
    , m_selectAction(std::move(select))
{
    setObjectName(QStringLiteral("settingsRestaurantTile"));
    // The restaurant's id and its selection are attached as dynamic properties, readable through
    // QObject::property.
    setProperty("restaurantId", m_restaurant.id());
    setProperty("selected", m_selected);
    setCornerRadius(radius);

    // The letter is worked out once, here, from the name; render() never changes it.
    m_avatar = new QLabel(avatarLetter(m_restaurant.name()), this);
    m_avatar->setObjectName(QStringLiteral("settingsRestaurantAvatar"));
    m_avatar->setTextFormat(Qt::PlainText);
    m_avatar->setAlignment(Qt::AlignCenter);
    // A 44 pixel square (twice the radius of 22), drawn as a circle by the 22 pixel border radius
    // set in render().
    m_avatar->setFixedSize(2 * avatarRadius, 2 * avatarRadius);
    // The avatar and the name let clicks pass through to the tile, so tapping them selects the
    // restaurant.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_name = new QLabel(m_restaurant.name(), this);
    m_name->setObjectName(QStringLiteral("settingsRestaurantName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    PTypography::setStyle(m_name, PTextTheme::Style::BodyLarge);
    PTypography::setWeight(m_name, 700);

    m_rename = iconButton(QStringLiteral("settingsRestaurantRename"), this);
    // With no rename action the button is disabled; the handler also checks, so an empty action is
    // never called.
    m_rename->setEnabled(bool(m_renameAction));
    connect(m_rename, &QToolButton::clicked, this, [this] {
        if (m_renameAction)
            m_renameAction(m_restaurant);
    });

    // Without deletion m_delete stays null, which is why every later use checks it.
    if (m_canDelete) {
        m_delete = iconButton(QStringLiteral("settingsRestaurantDelete"), this);
        connect(m_delete, &QToolButton::clicked, this, [this] {
            if (m_deleteAction)
                m_deleteAction(m_restaurant);
        });
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(0);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    row->addSpacing(14);
    row->addWidget(m_name, 1, Qt::AlignVCenter);
    row->addWidget(m_rename, 0, Qt::AlignVCenter);
    if (m_delete)
        row->addWidget(m_delete, 0, Qt::AlignVCenter);

    // A tap anywhere on the tile outside the icon buttons selects; the icon buttons take their own
    // clicks.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_selectAction)
            m_selectAction(m_restaurant);
    });
    // The icons and the name take their colours from the theme.
    followTheme();
    render();
}

QString PRestaurantListTile::avatarText() const
{
    return m_avatar->text();
}

QString PRestaurantListTile::avatarLetter(const QString &name)
{
    // An empty name gives "P".
    if (name.isEmpty())
        return QStringLiteral("P");
    // The whole first character as the reader sees it, never half of a surrogate pair.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    // When no boundary is found (a negative result), one unit is taken as a fallback.
    return name.left(end > 0 ? end : 1).toUpper();
}

void PRestaurantListTile::render()
{
    const QColor primary = PColors::primary(this);
    const QColor soft = PColors::primarySoft(this);
    // The selected restaurant gets the primary-soft background; every other tile gets the card
    // surface.
    setBackground(m_selected ? soft : PColors::cardSurface(this));
    setOverlayColor(PColors::textPrimary(this));
    // The first arg() fills %1 and %2 with the soft and primary colours, and the second arg()
    // fills %3 with 22, giving "border-radius: 22px".
    m_avatar->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: %3px; "
                                           "font-weight: 700; font-size: 17px;")
                                .arg(PThemeStyleSheet::css(soft), PThemeStyleSheet::css(primary))
                                .arg(avatarRadius));
    // A screen reader names the row by the restaurant (not by its initial), and its buttons tell
    // which restaurant they act on.
    const QString name = m_restaurant.name().isEmpty()
                             ? PGeneralStrings::tr(PGeneralStrings::yourRestaurantPlaceholder, this)
                             : m_restaurant.name();
    setAccessibleName(name);
    m_rename->setAccessibleDescription(name);
    if (m_delete)
        m_delete->setAccessibleDescription(name);
    const QColor iconColor = PColors::textSecondary(this);
    // The icons are redrawn on each render in the secondary text colour and at the screen's pixel
    // ratio, so a theme change recolours them and they stay sharp.
    m_rename->setIcon(PAppIcons::icon(PAppIcons::Kind::Edit, tileIconSize, iconColor, devicePixelRatioF()));
    PAccessibleName::setToolTip(m_rename, PSettingsStrings::tr(PSettingsStrings::changeAction, this));
    if (m_delete) {
        m_delete->setIcon(
            PAppIcons::icon(PAppIcons::Kind::Delete, tileIconSize, iconColor, devicePixelRatioF()));
        PAccessibleName::setToolTip(m_delete, PRestaurantStrings::tr(PRestaurantStrings::deleteRestaurant, this));
    }
}
