#pragma once

#include "app/features/qr_codes/domain/table_model.h"
#include "app/features/restaurant/domain/restaurant_model.h"
#include "platform/state/state.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The tables of the current restaurant, oldest first, followed by those added since. Loads when the
// current restaurant is known and again whenever it changes. Every write remembers the view it
// started in (the restaurant and the build generation) and publishes its result only while that
// view is still the one shown; otherwise the list is reloaded when the write's restaurant is still
// the current one, so a result never lands in another restaurant's list.
//
// Writes that have nothing to work on (no current restaurant, or a list not loaded yet) fail with
// PTablesUnavailableException before anything is sent. Backend failures are reported (while the
// notifier lives) and rethrown unchanged; the list stays as it was.
class QRCodeNotifier : public AsyncNotifier<QList<TableModel>>
{
public:
    QCoro::Task<QList<TableModel>> build() override;

    // Creates a table with the label as given in the current restaurant and appends it.
    QCoro::Task<void> addTable(QString label);
    // Creates `count` automatically labelled tables ("prefix n", n from the next free number) in the
    // given restaurant, which need not be the current one, and appends them when it is. Gives the
    // number of tables the backend created.
    QCoro::Task<qint64> addBulkTablesForRestaurant(QString restaurantId, qint64 count, QString prefix);
    // addBulkTablesForRestaurant for the current restaurant.
    QCoro::Task<qint64> addBulkTables(qint64 count, QString prefix);
    // Stores the trimmed label and replaces the table in place. A blank label does nothing.
    QCoro::Task<void> renameTable(QString id, QString label);
    // Deletes the table and drops it from the list (also when the backend no longer had it).
    QCoro::Task<void> removeTable(QString id);
    // Loads the tables again after a failure (what a "Try Again" asks for), the restaurant first
    // when it failed too (RestaurantNotifier::retryIfFailed).
    void retry();

private:
    // The view an operation works in: the restaurant and the build generation.
    struct ViewRequest
    {
        QString restaurantId;
        quint64 generation = 0;
    };

    // The restaurant of the latest build with its generation; none until that build has found a
    // current restaurant.
    std::optional<ViewRequest> activeViewRequest() const;
    // The notifier is alive and still shows that restaurant's tables of that build.
    bool isCurrentView(const ViewRequest &request) const;
    // isCurrentView, and the restaurant is still the current one.
    bool canPublish(const ViewRequest &request) const;
    // Reloads the list when the restaurant is the current one; otherwise its list is read when it
    // is shown again.
    void invalidateIfRestaurantIsActive(const QString &restaurantId) const;

    std::optional<RestaurantModel> currentRestaurant() const;
    std::optional<QString> currentRestaurantId() const;
    // The state holds a list and no error.
    bool hasLoadedList() const;
    // The loaded list, or an empty one when the state holds none.
    QList<TableModel> currentList() const;
    void publish(QList<TableModel> tables);

    quint64 m_generation = 0;
    std::optional<QString> m_restaurantId;
};
