#pragma once

#include "app/ui/widgets/screen.h"

#include <QList>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The frame around the onboarding steps. The page scrolls vertically on the page background inside
// a column of at most 1240 pixels, at least as tall as the view minus 64 pixels. A window at least
// 960 pixels wide shows the blue side panel (the set-up's headline, its progress and the three step
// rows) filling the free width on the left of the 520-pixel setup card, both of the same height; a
// narrower one shows the card alone, as wide as the column. The card holds, from top to bottom, the
// back button (only with a back action), the step pill ("Step 2 of 3"), the title, the subtitle
// and the step's content.
//
// Object names: "setupFrame", "setupCard", "setupSidePanel", "setupBackButton", "setupStepPill",
// "setupTitle", "setupSubtitle", "setupLabel", "setupWorkflowHeadline", "setupWorkflowSubheadline",
// "setupProgressBar" and "setupStepRow0".."setupStepRow2" (property "rowState": "done", "current"
// or "upcoming").
class SetupFrame : public PScreen
{
    Q_OBJECT

public:
    using BackAction = std::function<void()>;

    static constexpr int maxContentWidth = 1240;
    static constexpr int cardWidth = 520;
    static constexpr int panelGap = 24;
    static constexpr int verticalPadding = 32;

    explicit SetupFrame(QWidget *content, QWidget *parent = nullptr);

    // The current step (0-based) of `total` steps.
    void setStep(int step, int total);
    int step() const { return m_step; }
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // No action: no back button.
    void setBackAction(BackAction action);

    bool isShowingSidePanel() const;
    QWidget *card() const { return m_card; }
    QWidget *sidePanel() const { return m_sidePanel; }
    QToolButton *backButton() const { return m_backButton; }
    QScrollArea *scrollArea() const { return m_scroll; }

    void render() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renderLayout();
    void renderColors();
    void updateMinimumHeight();

    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_sidePanel = nullptr;
    QToolButton *m_backButton = nullptr;
    QLabel *m_pill = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_setupLabel = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_subheadline = nullptr;
    QWidget *m_progress = nullptr;
    QList<QWidget *> m_stepRows;
    BackAction m_backAction;
    int m_step = 0;
    int m_total = 3;
    int m_renderedWide = -1;
};
