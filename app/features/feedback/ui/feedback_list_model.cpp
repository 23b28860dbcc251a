#include "app/features/feedback/ui/feedback_list_model.h"

#include "app/features/feedback/ui/feedback_texts.h"
#include "app/ui/outside_text.h"

#include <algorithm>

PFeedbackListModel::PFeedbackListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

bool PFeedbackListModel::setFeedbacks(const QList<FeedbackModel> &feedbacks)
{
    const qsizetype held = m_feedbacks.size();
    if (feedbacks.size() == held && (held == 0 || feedbacks.constData() == m_feedbacks.constData()))
        return false;
    // A further page keeps every row held and adds after them. Pages arrive through one list that
    // grows, so the ends and the first row tell a continuation from a new list.
    const bool continues = held > 0 && feedbacks.size() > held && feedbacks.first() == m_feedbacks.first()
                           && feedbacks.at(held - 1) == m_feedbacks.last();
    if (continues) {
        beginInsertRows(QModelIndex(), int(held), int(feedbacks.size() - 1));
        m_feedbacks = feedbacks;
        endInsertRows();
        return true;
    }
    if (feedbacks == m_feedbacks) {
        m_feedbacks = feedbacks; // share the new list's data
        return false;
    }
    // The held rows with one run of them gone, the others in their order (a refresh that brings
    // back only the first page of several, a row deleted): only that run goes.
    if (feedbacks.size() < held) {
        qsizetype first = 0;
        while (first < feedbacks.size() && feedbacks.at(first) == m_feedbacks.at(first))
            ++first;
        const qsizetype gone = held - feedbacks.size();
        if (std::equal(feedbacks.cbegin() + first, feedbacks.cend(), m_feedbacks.cbegin() + first + gone)) {
            beginRemoveRows(QModelIndex(), int(first), int(first + gone - 1));
            m_feedbacks = feedbacks;
            endRemoveRows();
            return true;
        }
    }
    beginResetModel();
    m_feedbacks = feedbacks;
    endResetModel();
    return true;
}

void PFeedbackListModel::setTables(const QList<TableModel> &tables)
{
    if (tables == m_tables)
        return;
    m_tables = tables;
    if (!m_feedbacks.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_feedbacks.size() - 1)), {TableLabelRole});
}

std::optional<QString> PFeedbackListModel::tableLabel(int row) const
{
    return resolveFeedbackTableLabel(m_feedbacks.at(row).tableId(), m_tables);
}

int PFeedbackListModel::rowOf(const QString &id) const
{
    for (qsizetype row = 0; row < m_feedbacks.size(); ++row) {
        if (m_feedbacks.at(row).id() == id)
            return int(row);
    }
    return -1;
}

int PFeedbackListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_feedbacks.size());
}

QVariant PFeedbackListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const FeedbackModel &feedback = m_feedbacks.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // What the card shows of the comment (and what an assistive reader reads): its beginning.
        return POutsideText::isolated(PFeedbackTexts::commentPreview(feedback.comment().value_or(QString())));
    case IdRole:
        return feedback.id();
    case RatingRole:
        return feedback.rating();
    case TableLabelRole:
        if (const std::optional<QString> label = tableLabel(index.row()))
            return *label;
        return {};
    default:
        return {};
    }
}

QHash<int, QByteArray> PFeedbackListModel::roleNames() const
{
    return {{Qt::DisplayRole, "comment"}, {IdRole, "id"}, {RatingRole, "rating"}, {TableLabelRole, "tableLabel"}};
}
