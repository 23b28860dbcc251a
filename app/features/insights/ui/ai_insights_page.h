#pragma once

#include "app/features/insights/domain/ai_summary_model.h"
#include "app/ui/widgets/screen.h"
#include "app/ui/widgets/tap_area.h"
#include "platform/router/route_page.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class PBrandedAppBar;
class QBoxLayout;
class PNavigation;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SummaryListCard;

// The AI insights section ("/insights", and "/insights/:id" on wide windows with that summary
// selected; a later link selects its summary in the same page). A header with the next-summary
// banner and the button that analyses the running week; below it the summaries, the first one
// selected when the route names none. Wide windows (960 px and more) show the selected summary
// beside the list; narrow ones the list alone under the branded app bar, a tap opening the
// summary's own page.
//
// Object names: "aiInsightsPage", "insightsTitle", "insightsNextSummaryBanner",
// "insightsGenerateButton", "insightsAnalysisPeriod", "insightsNoInsightsCard",
// "insightsSummaryCard", "insightsDetailPane", "insightsError", "insightsLoading".
class AIInsightsPage : public PScreen, public PRoutePage
{
    Q_OBJECT

public:
    AIInsightsPage(ProviderContainer &container, PNavigation &navigation, std::optional<QString> selectedSummaryId,
                   QWidget *parent = nullptr);

    const std::optional<QString> &selectedSummaryId() const { return m_selectedSummaryId; }
    void setRouteState(const PRouteState &state) override;
    void render() override;

    QList<SummaryListCard *> summaryCards() const { return m_cards; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renderHeader(bool wide, bool restaurantSelected);
    // The title block and the button side by side while they fit, else one above the other.
    void arrangeHeader();
    void renderList(bool wide);
    void renderDetailPane(const std::optional<AISummaryModel> &listed, const QString &selectedId);
    void analyseCurrentWeek();
    // Gives the keyboard focus back after an analysis: to the button while it is shown, else to
    // the first control of the page after it (the page keeps it when there is none).
    void focusAfterGenerate(bool generateShown);
    // The index of the card that is or holds `widget`, or -1.
    qsizetype cardHolding(const QWidget *widget) const;
    SummaryListCard *cardOf(const QString &summaryId) const;
    // After the cards were made anew: the keyboard on the card of `summaryId`, else on the card at
    // `index` (the one in its place) or the last, else where reading the page starts.
    void keepCardFocus(qsizetype index, const QString &summaryId);
    // The summary was deleted from the pane: the keyboard and the pane go to the summary in its
    // place.
    void placeAfterDelete(const QString &summaryId);
    QCoro::Task<void> runTrigger(QString restaurantId);

    PNavigation &m_navigation;
    std::optional<QString> m_selectedSummaryId;
    std::optional<bool> m_wide;

    PBrandedAppBar *m_appBar = nullptr;
    QWidget *m_header = nullptr;
    QBoxLayout *m_headerLayout = nullptr;
    QWidget *m_left = nullptr;
    QVBoxLayout *m_actionsColumn = nullptr;
    QLabel *m_title = nullptr;
    QFrame *m_banner = nullptr;
    QLabel *m_bannerHint = nullptr;
    QLabel *m_bannerNote = nullptr;
    QLabel *m_bannerLabel = nullptr;
    QWidget *m_actions = nullptr;
    QPushButton *m_generate = nullptr;
    QLabel *m_period = nullptr;
    QVBoxLayout *m_listArea = nullptr;
    QWidget *m_listContent = nullptr;
    QString m_listState;
    QScrollArea *m_cardScroll = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QList<SummaryListCard *> m_cards;
    QList<AISummaryModel> m_cardSummaries;
    QVBoxLayout *m_pane = nullptr;
    QWidget *m_paneContent = nullptr;
    QString m_paneState;
    std::optional<QString> m_restaurantId;
    // Shown while the link names no summary: the one in the place of a summary deleted here.
    std::optional<QString> m_placeAfterDelete;
    // The analysis button had the focus when it was disabled or hidden; the page holds it meanwhile.
    bool m_focusReturnsToGenerate = false;
    bool m_actionsWanted = false;
};

// One summary in the list: its period, a check when selected, the text cut after four lines, the
// rating and count chips, and up to three topics. The whole card is a button (clicked), reached
// by the keyboard and named for screen readers by the texts it shows.
class SummaryListCard : public PScreenOf<PTapArea>
{
    Q_OBJECT

public:
    SummaryListCard(AISummaryModel summary, QWidget *parent = nullptr);

    const AISummaryModel &summary() const { return m_summary; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void render() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AISummaryModel m_summary;
    bool m_selected = false;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    // The look and selection the content was made for: a style or palette event that changes
    // neither leaves it as it is.
    QString m_renderedKey;
};
