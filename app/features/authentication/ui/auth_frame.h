#pragma once

#include "app/ui/widgets/screen.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class PAppLogo;

// The layout every account page shares. The page scrolls vertically on the page background with
// 32 pixels above and below, inside a column of at most 1240 pixels. A wide window (at least 960
// pixels) shows the blue hero panel beside a 460-pixel form panel, both of the same height; a
// narrow one shows the form panel alone. The form panel holds, from top to bottom, the back
// button, the badge, the logo with the title and subtitle, and the page's content.
//
// Object names: "authFrame", "authFormPanel", "authHeroPanel", "authBackButton", "authBadge",
// "authTitle", "authSubtitle", "authHeroTitle", "authHeroDescription".
class PAuthFrame : public PScreen
{
    Q_OBJECT

public:
    using BackAction = std::function<void()>;

    static constexpr int wideBreakpoint = 960;
    static constexpr int maxContentWidth = 1240;
    static constexpr int formPanelWidth = 460;
    static constexpr int panelGap = 24;
    static constexpr int verticalPadding = 32;

    // Takes `content` (the page's own part, usually a form) into the form panel.
    explicit PAuthFrame(QWidget *content = nullptr, QWidget *parent = nullptr);

    // Whether a window of this width shows the hero panel.
    static bool isWide(int width) { return width >= wideBreakpoint; }

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setBadge(const std::optional<QString> &badge);
    void setBackButtonShown(bool shown);
    void setBackAction(BackAction action);
    // Nothing restores the default texts of the hero panel.
    void setHeroTitle(const std::optional<QString> &title);
    void setHeroDescription(const std::optional<QString> &description);

    // Shows `content` in place of the current content, which is hidden but kept (pages switch
    // between the parts of their states).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    QString title() const;
    QString subtitle() const;
    std::optional<QString> badge() const { return m_badge; }
    bool isBackButtonShown() const { return m_backShown; }
    bool isShowingHero() const;
    QWidget *formPanel() const { return m_formPanel; }
    QWidget *heroPanel() const { return m_heroPanel; }
    QToolButton *backButton() const { return m_backButton; }
    // The page's title as shown (where reading the page starts).
    QWidget *titleWidget() const;
    QScrollArea *scrollArea() const { return m_scroll; }

    // Brings texts, colours and the wide or narrow layout up to date.
    void render() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runBack();
    void renderColors();
    void updateMinimumHeight();

    std::optional<QString> m_badge;
    std::optional<QString> m_heroTitle;
    std::optional<QString> m_heroDescription;
    bool m_backShown = false;
    BackAction m_backAction;
    std::optional<bool> m_renderedWide;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QWidget *m_heroPanel = nullptr;
    QWidget *m_formPanel = nullptr;
    QVBoxLayout *m_contentSlot = nullptr;
    QPointer<QWidget> m_content;
    QToolButton *m_backButton = nullptr;
    QLabel *m_badgeLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_subtitleLabel = nullptr;
    QLabel *m_heroTitleLabel = nullptr;
    QLabel *m_heroDescriptionLabel = nullptr;
    QLabel *m_heroPointTitles[2] = {nullptr, nullptr};
    QLabel *m_heroPointSubtitles[2] = {nullptr, nullptr};
    QLabel *m_appNameLabel = nullptr;
};
