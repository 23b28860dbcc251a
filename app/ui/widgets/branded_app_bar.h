#pragma once

#include "platform/state/state.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class ProviderContainer;
class QLabel;
class QToolButton;
class PAppLogo;

// Builds the compact restaurant switcher that the bar shows first among its actions (nullptr: no
// switcher). The switcher is the restaurant feature's, so the composition root binds this provider
// (featureBindings, app/features/app/ui/feature_bindings.h) and the shared screen parts know no
// feature; a test may bind another. Unbound, a bar with a switcher fails with
// "compactRestaurantSwitcherProvider must be overridden at ProviderContainer creation".
using PCompactRestaurantSwitcherBuilder = std::function<QWidget *(ProviderContainer &container, QWidget *parent)>;
extern const Provider<PCompactRestaurantSwitcherBuilder> compactRestaurantSwitcherProvider;

struct PBrandedAppBarOptions
{
    // Shown after the restaurant switcher, in this order.
    QList<QWidget *> actions{};
    // What the back button does; without it the button does nothing.
    std::function<void()> onBack{};
    bool showBackButton = false;
    bool showRestaurantSwitcher = true;
};

// The app bar of the pages on narrow windows: the logo (or a back button and a smaller logo) with
// the page's title, and on the right the compact restaurant switcher followed by the page's own
// actions. Object names: "brandedAppBar", "brandedAppBarBack", "brandedAppBarTitle",
// "brandedAppBarLogo", "brandedAppBarActions".
class PBrandedAppBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int height = 64;

    PBrandedAppBar(ProviderContainer &container, const QString &title, PBrandedAppBarOptions options,
                   QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // The switcher and the page's actions, in their order; empty when the bar has none.
    QList<QWidget *> actions() const { return m_actions; }
    QToolButton *backButton() const { return m_back; }
    PAppLogo *logo() const { return m_logo; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The back arrow's colour, and its tool tip and name in the current language.
    void renderLook();
    void elideTitle();

    QString m_title;
    std::function<void()> m_onBack;
    QList<QWidget *> m_actions;
    QToolButton *m_back = nullptr;
    PAppLogo *m_logo = nullptr;
    QLabel *m_titleLabel = nullptr;
};

QWidget *buildBrandedAppBar(ProviderContainer &container, const QString &title, PBrandedAppBarOptions options = {},
                            QWidget *parent = nullptr);
