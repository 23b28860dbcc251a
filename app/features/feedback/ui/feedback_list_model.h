#pragma once

#include "app/features/feedback/domain/feedback_model.h"
#include "app/features/qr_codes/domain/table_model.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The feed's rows for the painted list. A new list that continues the one held (the same rows
// first, more after them: a further page) only appends; one that lacks a run of the rows held and
// keeps the others in order (a refresh back to the first page) only removes; anything else resets.
// The list is shared with the feed's state, never copied row by row.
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
    QList<FeedbackModel> m_feedbacks;
    QList<TableModel> m_tables;
};
