#pragma once

#include "platform/router/route_page.h"

#include <QWidget>

class ProviderContainer;
class QHBoxLayout;
class PBottomNavigationBar;
class PDesktopSidebar;
class PNavigation;

// The frame around the five sections. Wide windows (960 pixels and more) show the sidebar beside
// the content, narrow ones the content above the bottom navigation bar. The selected section
// always follows the router's location, so links and redirects select the right one without the
// shell being told. Object name: "shellPage".
class ShellPage : public QWidget, public PRoutePage
{
    Q_OBJECT

public:
    // `content` is the router's host of the section pages; the shell takes it into its layout.
    ShellPage(ProviderContainer &container, PNavigation &navigation, QWidget *content, const QString &location,
              QWidget *parent = nullptr);

    // The section a location belongs to: 1 feedback, 2 QR codes, 3 AI insights, 4 settings (prefix
    // tests on the whole location), anything else 0, the dashboard.
    static int indexForPath(const QString &location);

    void setRouteState(const PRouteState &state) override;
    int selectedIndex() const { return m_index; }
    bool isShowingSidebar() const;
    PDesktopSidebar *sidebar() const { return m_sidebar; }
    PBottomNavigationBar *bottomBar() const { return m_bottomBar; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void navigate(int index);
    void select(const QString &location);
    void layoutForWidth();

    ProviderContainer &m_container;
    PNavigation &m_navigation;
    PDesktopSidebar *m_sidebar;
    PBottomNavigationBar *m_bottomBar;
    QWidget *m_content = nullptr;
    int m_index = 0;
};
