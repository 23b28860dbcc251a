/*
 * Wraps a settings page body in a vertical scroll area held to a maximum content width. It
 * switches between a wide layout, with an optional desktop header and no app bar, and a narrow
 * one, with a branded app bar at the top of the root layout. The constructor builds the fixed
 * parts once. render() compares the current width class with the cached m_wide, toggles the
 * header, sets the top padding, and creates or deletes the app bar. setTitle, resizeEvent and
 * showEvent all lead into render(). Because m_wide starts empty, the first render also emits
 * wideChanged.
 */
#include "app/features/settings/ui/pages/settings_scaffold.h"

#include "app/features/settings/ui/pages/settings_desktop_header.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/ui/widgets/window_width.h"

#include <QScrollArea>
#include <QVBoxLayout>

PSettingsScaffold::PSettingsScaffold(ProviderContainer &container, PNavigation &navigation, QWidget *child,
                                     bool showBackButton, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigation(navigation)
    , m_showBack(showBackButton)
    , m_child(child)
{
    setObjectName(QStringLiteral("settingsScaffold"));

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("settingsBody"));
    body->setAutoFillBackground(false);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, narrowTopPadding, 0, bottomPadding);
    m_column->setSpacing(0);

    if (m_showBack) {
        // The header starts with an empty title and hidden; render() fills in the title and sets
        // visibility from the width class.
        m_header = new PSettingsDesktopHeader(QString(), [this] { goBack(); }, body);
        m_column->addWidget(m_header);
        m_headerGap = new QWidget(body);
        m_headerGap->setFixedHeight(headerGap);
        m_column->addWidget(m_headerGap);
        m_header->hide();
        m_headerGap->hide();
    }
    if (m_child)
        m_column->addWidget(m_child);
    // The trailing stretch keeps a short page at the top of the scrolled column instead of
    // spreading it out.
    m_column->addStretch(1);

    m_scroll = PPlainWidgets::scrollColumn(body, nullptr);
    m_scroll->setObjectName(QStringLiteral("settingsScrollArea"));
    m_scroll->setAutoFillBackground(false);

    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // Stretch factor 1 gives the scroll area all the height left over after the app bar, which
    // rebuildAppBar inserts at index 0.
    m_root->addWidget(new PContentConstraint(m_scroll, maxContentWidth, Qt::AlignTop | Qt::AlignLeft, this), 1);

    render();
}

void PSettingsScaffold::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    render();
}

void PSettingsScaffold::goBack()
{
    m_navigation.popOrGo(QStringLiteral("/settings"));
}

void PSettingsScaffold::render()
{
    const bool wide = PWindowWidth::isWide(this);
    // On the first call m_wide is empty, so it compares unequal and switched is true.
    const bool switched = m_wide != wide;
    m_wide = wide;

    if (m_header) {
        m_header->setTitle(m_title);
        m_header->setVisible(wide);
        m_headerGap->setVisible(wide);
    }
    m_column->setContentsMargins(0, wide ? wideTopPadding : narrowTopPadding, 0, bottomPadding);

    if (wide) {
        // m_appBar is a QPointer, so deleting when there is no bar does nothing, and it reads null
        // afterwards; that null is what makes the next narrow render rebuild the bar.
        delete m_appBar;
        m_appBarTitle.clear();
    } else if (!m_appBar || m_appBarTitle != m_title) {
        rebuildAppBar();
    }

    if (switched)
        Q_EMIT wideChanged(wide);
}

void PSettingsScaffold::rebuildAppBar()
{
    // The old bar is deleted first so that only one bar ever sits at index 0 of m_root.
    delete m_appBar;
    PBrandedAppBarOptions options;
    options.showBackButton = m_showBack;
    options.showRestaurantSwitcher = false;
    options.onBack = [this] { goBack(); };
    m_appBar = buildBrandedAppBar(m_container, m_title, std::move(options), this);
    m_appBarTitle = m_title;
    m_root->insertWidget(0, m_appBar);
}

void PSettingsScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a change of width class re-renders; a resize within the same class leaves the layout as
    // it is.
    if (m_wide != PWindowWidth::isWide(this))
        render();
}

void PSettingsScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window the page stands in may have changed since it was built.
    if (m_wide != PWindowWidth::isWide(this))
        render();
}
