#pragma once

#include "app/features/insights/domain/ai_summary_model.h"
#include "app/ui/widgets/screen.h"

#include <QPointer>

class QScrollArea;
class QVBoxLayout;

// One AI summary in full, as a scrolling column of cards: the period with its figures and the
// whole summary text; then the problems, the recognitions and the top themes when it has them.
// `trailing` (taken over, may be null) sits at the end of the title row: the insights page's
// delete button. Every text the AI wrote is shown as plain text.
//
// Object names: "summaryDetailView", "summaryDetailTitle", "summaryDetailText",
// "summaryProblemsCard", "summaryRecognitionsCard", "summaryTopicsCard"; the figures are
// "insightsChip".
class SummaryDetailView : public PScreen
{
    Q_OBJECT

public:
    explicit SummaryDetailView(AISummaryModel summary, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    const AISummaryModel &summary() const { return m_summary; }
    void render() override;

private:
    AISummaryModel m_summary;
    QPointer<QWidget> m_trailing;
    QScrollArea *m_scroll = nullptr;
    // The language and theme the content was made for (PScreenLook::key).
    QString m_look;
};
