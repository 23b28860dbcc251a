#include "app/features/feedback/ui/feedback_list_model.h"

#include "app/features/feedback/ui/feedback_texts.h"
#include "app/ui/outside_text.h"

#include <QHash>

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
    const std::optional<Edit> edit = held == 0 ? std::nullopt : editTo(feedbacks);
    if (!edit) {
        beginResetModel();
        m_feedbacks = feedbacks;
        endResetModel();
        return true;
    }
    apply(*edit, feedbacks);
    return true;
}

std::optional<PFeedbackListModel::Edit> PFeedbackListModel::editTo(const QList<FeedbackModel> &feedbacks) const
{
    QHash<QString, qsizetype> rowOfId;
    rowOfId.reserve(feedbacks.size());
    for (qsizetype row = 0; row < feedbacks.size(); ++row) {
        const QString &id = feedbacks.at(row).id();
        if (rowOfId.contains(id))
            return std::nullopt;
        rowOfId.insert(id, row);
    }
    // Each run of rows is added to the last one when it follows it.
    const auto add = [](QList<Run> &runs, qsizetype row) {
        if (!runs.isEmpty() && runs.last().first + runs.last().count == row)
            ++runs.last().count;
        else
            runs.append({row, 1});
    };
    Edit edit;
    QList<bool> kept(feedbacks.size(), false);
    qsizetype next = 0; // the first row of the new list a row held may stay at
    for (qsizetype row = 0; row < m_feedbacks.size(); ++row) {
        const auto at = rowOfId.constFind(m_feedbacks.at(row).id());
        if (at == rowOfId.cend()) {
            add(edit.removed, row);
            continue;
        }
        if (*at < next)
            return std::nullopt; // not in its order: a list of its own
        next = *at + 1;
        kept[*at] = true;
        if (!(feedbacks.at(*at) == m_feedbacks.at(row)))
            add(edit.changed, *at);
    }
    for (qsizetype row = 0; row < feedbacks.size(); ++row) {
        if (!kept.at(row))
            add(edit.inserted, row);
    }
    // Nothing kept (another filter's rows) or rows scattered everywhere: a new list.
    if ((next == 0 && !feedbacks.isEmpty()) || edit.removed.size() + edit.inserted.size() > maxRuns)
        return std::nullopt;
    return edit;
}

void PFeedbackListModel::apply(const Edit &edit, const QList<FeedbackModel> &feedbacks)
{
    if (edit.removed.size() + edit.inserted.size() == 1 && edit.changed.isEmpty()) {
        // One run, the other rows as they were: the new list as it is, shared.
        if (!edit.removed.isEmpty()) {
            const Run &run = edit.removed.first();
            beginRemoveRows(QModelIndex(), int(run.first), int(run.first + run.count - 1));
            m_feedbacks = feedbacks;
            endRemoveRows();
        } else {
            const Run &run = edit.inserted.first();
            beginInsertRows(QModelIndex(), int(run.first), int(run.first + run.count - 1));
            m_feedbacks = feedbacks;
            endInsertRows();
        }
    } else {
        // Run by run, the rows in between as they stand at each step: the removals from the last
        // (the rows before each keep their places), then the insertions from the first (each lands
        // where it stays).
        for (auto run = edit.removed.crbegin(); run != edit.removed.crend(); ++run) {
            beginRemoveRows(QModelIndex(), int(run->first), int(run->first + run->count - 1));
            m_feedbacks.remove(run->first, run->count);
            endRemoveRows();
        }
        for (const Run &run : edit.inserted) {
            beginInsertRows(QModelIndex(), int(run.first), int(run.first + run.count - 1));
            QList<FeedbackModel> rows = m_feedbacks.first(run.first);
            rows.append(feedbacks.mid(run.first, run.count));
            rows.append(m_feedbacks.sliced(run.first));
            m_feedbacks = std::move(rows);
            endInsertRows();
        }
    }
    m_feedbacks = feedbacks; // the rows kept as they are now, and the list shared
    for (const Run &run : edit.changed)
        Q_EMIT dataChanged(index(int(run.first)), index(int(run.first + run.count - 1)));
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
