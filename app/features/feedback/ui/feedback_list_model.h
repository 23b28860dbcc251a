#pragma once

#include "app/features/feedback/domain/feedback_model.h"
#include "app/features/qr_codes/domain/table_model.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The feed's rows for the painted list. A new list tells what it changed of the one held, row by
// row as the feedback ids show it, so that a view (and a screen reader) keeps its place: a further
// page appends; a refresh back to the first page, a deleted row or rows new at the top remove and
// insert just those runs (the removals first, each run where it lies), and a kept row whose
// feedback changed tells so. A list that keeps none of the rows, holds them in another order or
// scatters them over many runs resets. The list is shared with the feed's state: copied only while
// several runs are told one after another.
class PFeedbackListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RatingRole,
        TableLabelRole,
    };

    explicit PFeedbackListModel(QObject *parent = nullptr);

    // Takes the list; true when anything changed.
    bool setFeedbacks(const QList<FeedbackModel> &feedbacks);
    const QList<FeedbackModel> &feedbacks() const { return m_feedbacks; }
    const FeedbackModel &feedbackAt(int row) const { return m_feedbacks.at(row); }

    // The tables that give the rows their labels; a change tells every row.
    void setTables(const QList<TableModel> &tables);
    const QList<TableModel> &tables() const { return m_tables; }
    std::optional<QString> tableLabel(int row) const;

    // The row of the feedback with that id, or -1.
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    // Runs of removals and insertions beyond this many make a new list.
    static constexpr qsizetype maxRuns = 8;
    struct Run
    {
        qsizetype first = 0;
        qsizetype count = 0;
    };
    // From the list held to a new one: the runs of rows held that go, then the runs of the new
    // list's rows that come (at their rows in it), and the rows kept whose feedback changed (at
    // their rows in the new list).
    struct Edit
    {
        QList<Run> removed;
        QList<Run> inserted;
        QList<Run> changed;
    };
    // None when the new list is no edit of the one held (see above).
    std::optional<Edit> editTo(const QList<FeedbackModel> &feedbacks) const;
    void apply(const Edit &edit, const QList<FeedbackModel> &feedbacks);

    QList<FeedbackModel> m_feedbacks;
    QList<TableModel> m_tables;
};
