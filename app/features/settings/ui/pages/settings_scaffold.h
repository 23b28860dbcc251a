#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class PNavigation;
class PSettingsDesktopHeader;
class ProviderContainer;
class QScrollArea;
class QVBoxLayout;

// The frame every settings page shares.
//
// A wide window (at least 960 pixels) has no app bar; when the back button is wanted, a desktop
// header (back arrow, title) stands above the body with 20 pixels below it. A narrow window shows
// the branded app bar with the title, the back button when wanted and no restaurant switcher.
// The back action pops when the router can pop and goes to "/settings" otherwise.
//
// The body scrolls vertically: 28 pixels of padding at the top on wide windows and 16 on narrow
// ones, 24 at the bottom, none at the sides, the header and the child in one column, inside a
// column of at most 640 pixels aligned to the top start. The background is transparent.
//
// Object names: "settingsScaffold", "settingsScrollArea", "settingsBody"; the app bar is
// "brandedAppBar", the header "settingsDesktopHeader".
class PSettingsScaffold : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxContentWidth = 640;
    static constexpr int wideTopPadding = 28;
    static constexpr int narrowTopPadding = 16;
    static constexpr int bottomPadding = 24;
    static constexpr int headerGap = 20;

    // Takes ownership of `child`, the page body.
    PSettingsScaffold(ProviderContainer &container, PNavigation &navigation, QWidget *child, bool showBackButton,
                      QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    bool showsBackButton() const { return m_showBack; }

    // Whether the wide layout is shown.
    bool isWideLayout() const { return m_wide.value_or(false); }
    // The branded app bar of a narrow window (none on a wide one).
    QWidget *appBar() const { return m_appBar; }
    // The header of a wide window with a back button (none otherwise).
    PSettingsDesktopHeader *desktopHeader() const { return m_header; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *child() const { return m_child; }

    // Pops, or goes to "/settings" when nothing can be popped.
    void goBack();

    // Brings the layout up to the window's width class and the title.
    void render();

Q_SIGNALS:
    // The layout switched between wide and narrow (also emitted for the first layout).
    void wideChanged(bool wide);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildAppBar();

    ProviderContainer &m_container;
    PNavigation &m_navigation;
    QString m_title;
    bool m_showBack;
    std::optional<bool> m_wide;

    QVBoxLayout *m_root = nullptr;
    QVBoxLayout *m_column = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_appBar;
    QString m_appBarTitle;
    PSettingsDesktopHeader *m_header = nullptr;
    QWidget *m_headerGap = nullptr;
    QWidget *m_child = nullptr;
};
