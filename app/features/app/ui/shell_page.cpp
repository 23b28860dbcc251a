#include "app/features/app/ui/shell_page.h"

#include "app/features/app/ui/bottom_navigation_bar.h"
#include "app/features/app/ui/desktop_sidebar.h"
#include "app/features/app/ui/shell_tab.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/colors.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/window_width.h"
#include "platform/router/route_state.h"

#include <QGridLayout>
#include <QPainter>

ShellPage::ShellPage(ProviderContainer &container, PNavigation &navigation, QWidget *content, const QString &location,
                     QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigation(navigation)
{
    setObjectName(QStringLiteral("shellPage"));
    container.read(loggerProvider)->d(QStringLiteral("ShellPage.build"));

    const auto onSelect = [this](int index) { navigate(index); };
    m_sidebar = new PDesktopSidebar(container, PShellTab::all(), onSelect, this);
    m_bottomBar = new PBottomNavigationBar(PShellTab::all(), onSelect, this);

    // Sidebar | content on top, the bottom bar under the content; only one of the bars shows.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_sidebar, 0, 0, 2, 1);
    grid->addWidget(content, 0, 1);
    grid->addWidget(m_bottomBar, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    // The sidebar shows only on windows wide enough for it, so it must not hold a window that is
    // being made narrow at its width: the shell's minimum is that of the narrow layout.
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    m_content = content;

    select(location);
    layoutForWidth();
}

int ShellPage::indexForPath(const QString &location)
{
    if (location.startsWith(u"/feedback"))
        return 1;
    if (location.startsWith(u"/qr-codes"))
        return 2;
    if (location.startsWith(u"/insights"))
        return 3;
    if (location.startsWith(u"/settings"))
        return 4;
    return 0;
}

void ShellPage::setRouteState(const PRouteState &state)
{
    select(state.path);
}

QSize ShellPage::minimumSizeHint() const
{
    const QSize content = m_content->minimumSizeHint();
    const QSize bar = m_bottomBar->minimumSizeHint();
    return {qMax(content.width(), bar.width()), content.height() + m_bottomBar->height()};
}

bool ShellPage::isShowingSidebar() const
{
    return !m_sidebar->isHidden();
}

void ShellPage::select(const QString &location)
{
    m_index = qBound(0, indexForPath(location), 4);
    m_sidebar->setSelectedIndex(m_index);
    m_bottomBar->setSelectedIndex(m_index);
}

void ShellPage::navigate(int index)
{
    m_container.read(loggerProvider)->d(QStringLiteral("ShellPage._navigate: index=%1").arg(index));
    const QList<PShellTab> &tabs = PShellTab::all();
    if (index < 0 || index >= tabs.size())
        return;
    // Going, not pushing: choosing the selected section again leaves any sub-page of it.
    m_navigation.go(tabs.at(index).route);
}

void ShellPage::layoutForWidth()
{
    const int width = PWindowWidth::of(this);
    const bool wide = width >= PWindowWidth::wideBreakpoint;
    m_sidebar->setVisible(wide);
    m_bottomBar->setVisible(!wide);
    m_bottomBar->setWindowWidth(width);
}

void ShellPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutForWidth();
}

void ShellPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), PColors::pageBackground(this));
}
