/*
 * Loads the current restaurant's tables and applies adds, bulk adds, renames and removals through
 * the repository, patching the loaded list instead of reloading it. Each build raises m_generation
 * and records the restaurant it loads for; a write captures that pair as a ViewRequest before its
 * backend call. After the call it publishes only while that view and the current restaurant are
 * unchanged, otherwise it invalidates the notifier if the restaurant is still current. Failures
 * are reported while the notifier is alive and mounted, then rethrown.
 */
#include "app/features/qr_codes/domain/qr_code_notifier.h"

#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/data/qr_code_repository_providers.h"
#include "app/features/qr_codes/domain/tables_unavailable_exception.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/utils/app_error.h"

#include <algorithm>

namespace {
// Thrown when the restaurant provider holds no restaurant data.
const QString noRestaurant = QStringLiteral("There is no current restaurant.");
// Thrown by rename and remove when no build has reached a restaurant.
const QString noTables = QStringLiteral("The tables of the current restaurant are not loaded.");
} // namespace

// Retries the restaurant only if it failed, then rebuilds so the tables load after it.
void QRCodeNotifier::retry()
{
    const Ref ref = this->ref();
    ref.notifier(restaurantNotifierProvider).retryIfFailed();
    ref.invalidateSelf();
}

QCoro::Task<QList<TableModel>> QRCodeNotifier::build()
{
    // Raised before any await, so a build still running for an older generation sees it and drops
    // its result.
    const quint64 generation = ++m_generation;
    // Cleared first, so rename and remove fail with "not loaded" until this build finds a
    // restaurant.
    m_restaurantId.reset();
    const Ref ref = this->ref();
    ref.read(loggerProvider)->d(QStringLiteral("QRCodeNotifier.build: generation=%1").arg(generation));

    const std::optional<RestaurantModel> restaurant = co_await ref.watchFuture(restaurantNotifierProvider);
    // A newer build, disposal or no restaurant all end with an empty list.
    if (!mounted() || m_generation != generation || !restaurant)
        co_return QList<TableModel>();

    const QString restaurantId = restaurant->id();
    m_restaurantId = restaurantId;
    const std::shared_ptr<PQRCodeRepository> repository = ref.read(qrCodeRepositoryProvider);
    QCoro::Task<QList<TableModel>> loading = repository->getTables(restaurantId);
    const QList<TableModel> tables = co_await std::move(loading);
    // Tables of a restaurant that stopped being current, or of a superseded build, are not
    // returned.
    if (!canPublish(ViewRequest{restaurantId, generation}))
        co_return QList<TableModel>();
    co_return tables;
}

QCoro::Task<void> QRCodeNotifier::addTable(QString label)
{
    // Checked after the await: once the notifier is gone the result is dropped and failures are
    // rethrown without a report.
    const PAliveToken alive = aliveToken();
    const Ref ref = this->ref();
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    logger->d(QStringLiteral("QRCodeNotifier.addTable: label=") + label);
    const std::optional<QString> restaurantId = currentRestaurantId();
    if (!restaurantId) {
        logger->w(QStringLiteral("QRCodeNotifier.addTable: no current restaurant"));
        throw PTablesUnavailableException(noRestaurant);
    }
    // Built from the provider's restaurant and the generation now, so an add can start before a
    // list is loaded; canPublish decides afterwards.
    const ViewRequest request{*restaurantId, m_generation};
    const std::shared_ptr<PQRCodeRepository> repository = ref.read(qrCodeRepositoryProvider);

    // Held outside the handler because co_await may not appear inside a catch block.
    std::exception_ptr failure;
    try {
        QCoro::Task<TableModel> creating = repository->createTable(request.restaurantId, label);
        const TableModel table = co_await std::move(creating);
        if (!alive)
            co_return;
        // After a failed load there is no list to append to: the list is read again instead.
        if (canPublish(request) && table.restaurantId() == request.restaurantId && hasLoadedList()) {
            QList<TableModel> tables = currentList();
            tables.append(table);
            publish(std::move(tables));
            logger->d(QStringLiteral("QRCodeNotifier.addTable: done id=") + table.id());
        } else {
            // Reloads only if the restaurant is still current; after a switch the next build loads
            // the new restaurant anyway.
            invalidateIfRestaurantIsActive(request.restaurantId);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reported only while the notifier can still use its ref; always rethrown.
    if (alive && mounted()) {
        Ref current = this->ref();
        co_await PAppError::report(current, failure, QString(), QStringLiteral("QRCodeNotifier.addTable failed"));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<qint64> QRCodeNotifier::addBulkTablesForRestaurant(QString restaurantId, qint64 count, QString prefix)
{
    const PAliveToken alive = aliveToken();
    const Ref ref = this->ref();
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    logger->d(QStringLiteral("QRCodeNotifier.addBulkTablesForRestaurant: restaurantId=%1 count=%2")
                  .arg(restaurantId)
                  .arg(count));
    // The restaurant is the caller's; when it is not the loaded one canPublish fails and the list
    // is at most invalidated.
    const ViewRequest request{restaurantId, m_generation};
    const std::shared_ptr<PQRCodeRepository> repository = ref.read(qrCodeRepositoryProvider);

    std::exception_ptr failure;
    try {
        QCoro::Task<QList<TableModel>> creating = repository->createBulkTables(restaurantId, count, prefix);
        const QList<TableModel> created = co_await std::move(creating);
        const qint64 createdCount = created.size();
        // The count is returned even when the notifier is gone, since the tables exist on the
        // backend.
        if (!alive)
            co_return createdCount;
        // True for an empty result, which republishes the loaded list unchanged.
        const bool sameRestaurant = std::all_of(created.cbegin(), created.cend(), [&request](const TableModel &table) {
            return table.restaurantId() == request.restaurantId;
        });
        if (canPublish(request) && sameRestaurant && hasLoadedList()) {
            QList<TableModel> tables = currentList();
            tables.append(created);
            publish(std::move(tables));
            logger->d(QStringLiteral("QRCodeNotifier.addBulkTables: +%1").arg(created.size()));
        } else {
            invalidateIfRestaurantIsActive(request.restaurantId);
        }
        co_return createdCount;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && mounted()) {
        Ref current = this->ref();
        co_await PAppError::report(current, failure, QString(), QStringLiteral("QRCodeNotifier.addBulkTables failed"));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<qint64> QRCodeNotifier::addBulkTables(qint64 count, QString prefix)
{
    const ParlivoLoggerPtr logger = ref().read(loggerProvider);
    logger->d(QStringLiteral("QRCodeNotifier.addBulkTables: count=%1").arg(count));
    const std::optional<QString> restaurantId = currentRestaurantId();
    if (!restaurantId) {
        logger->w(QStringLiteral("QRCodeNotifier.addBulkTables: no current restaurant"));
        throw PTablesUnavailableException(noRestaurant);
    }
    // Logging, publishing and failure reporting all happen in addBulkTablesForRestaurant.
    QCoro::Task<qint64> adding = addBulkTablesForRestaurant(*restaurantId, count, prefix);
    co_return co_await std::move(adding);
}

QCoro::Task<void> QRCodeNotifier::renameTable(QString id, QString label)
{
    const PAliveToken alive = aliveToken();
    const Ref ref = this->ref();
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    const QString trimmed = label.trimmed();
    logger->d(QStringLiteral("QRCodeNotifier.renameTable: id=") + id + QStringLiteral(" label=") + trimmed);
    // A blank label returns without a backend call or error.
    if (trimmed.isEmpty())
        co_return;
    // Needs a build that reached a restaurant; its id and generation guard the publish below.
    const std::optional<ViewRequest> request = activeViewRequest();
    if (!request) {
        logger->w(QStringLiteral("QRCodeNotifier.renameTable: no tables loaded"));
        throw PTablesUnavailableException(noTables);
    }
    const std::shared_ptr<PQRCodeRepository> repository = ref.read(qrCodeRepositoryProvider);

    std::exception_ptr failure;
    try {
        QCoro::Task<TableModel> updating = repository->updateTableLabel(id, trimmed);
        const TableModel updated = co_await std::move(updating);
        if (!alive)
            co_return;
        if (canPublish(*request) && updated.restaurantId() == request->restaurantId) {
            QList<TableModel> tables = currentList();
            // Every table with that id is replaced; with none the list is republished unchanged.
            for (TableModel &table : tables) {
                if (table.id() == id)
                    table = updated;
            }
            publish(std::move(tables));
        } else {
            invalidateIfRestaurantIsActive(request->restaurantId);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && mounted()) {
        Ref current = this->ref();
        co_await PAppError::report(current, failure, QString(), QStringLiteral("QRCodeNotifier.renameTable failed"));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> QRCodeNotifier::removeTable(QString id)
{
    const PAliveToken alive = aliveToken();
    const Ref ref = this->ref();
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    logger->d(QStringLiteral("QRCodeNotifier.removeTable: id=") + id);
    const std::optional<ViewRequest> request = activeViewRequest();
    if (!request) {
        logger->w(QStringLiteral("QRCodeNotifier.removeTable: no tables loaded"));
        throw PTablesUnavailableException(noTables);
    }
    const std::shared_ptr<PQRCodeRepository> repository = ref.read(qrCodeRepositoryProvider);

    std::exception_ptr failure;
    try {
        QCoro::Task<void> deleting = repository->deleteTable(id);
        co_await std::move(deleting);
        if (!alive)
            co_return;
        // The delete returns nothing to check, so only the view is compared before the table is
        // dropped locally by id.
        if (!canPublish(*request)) {
            invalidateIfRestaurantIsActive(request->restaurantId);
        } else {
            QList<TableModel> tables = currentList();
            tables.removeIf([&id](const TableModel &table) { return table.id() == id; });
            publish(std::move(tables));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive && mounted()) {
        Ref current = this->ref();
        co_await PAppError::report(current, failure, QString(), QStringLiteral("QRCodeNotifier.removeTable failed"));
    }
    std::rethrow_exception(failure);
}

std::optional<QRCodeNotifier::ViewRequest> QRCodeNotifier::activeViewRequest() const
{
    // None until a build has found a restaurant.
    if (!m_restaurantId)
        return std::nullopt;
    return ViewRequest{*m_restaurantId, m_generation};
}

bool QRCodeNotifier::isCurrentView(const ViewRequest &request) const
{
    return mounted() && m_generation == request.generation && m_restaurantId == request.restaurantId;
}

bool QRCodeNotifier::canPublish(const ViewRequest &request) const
{
    // Also catches a restaurant that changed in the provider before a rebuild has run.
    return isCurrentView(request) && currentRestaurantId() == request.restaurantId;
}

void QRCodeNotifier::invalidateIfRestaurantIsActive(const QString &restaurantId) const
{
    // A disposed notifier cannot use its ref, so nothing is invalidated.
    if (!mounted())
        return;
    if (currentRestaurantId() == restaurantId)
        ref().invalidateSelf();
}

std::optional<RestaurantModel> QRCodeNotifier::currentRestaurant() const
{
    const AsyncValue<std::optional<RestaurantModel>> current = ref().read(restaurantNotifierProvider);
    // Loading or failed restaurant data counts as no restaurant.
    if (!current.hasValue())
        return std::nullopt;
    return *current.value();
}

std::optional<QString> QRCodeNotifier::currentRestaurantId() const
{
    const std::optional<RestaurantModel> restaurant = currentRestaurant();
    if (!restaurant)
        return std::nullopt;
    return restaurant->id();
}

bool QRCodeNotifier::hasLoadedList() const
{
    // An error state counts as not loaded even if it still carries a value.
    return state().hasValue() && !state().hasError();
}

QList<TableModel> QRCodeNotifier::currentList() const
{
    // Empty when the state holds no value.
    return state().value().value_or(QList<TableModel>());
}

void QRCodeNotifier::publish(QList<TableModel> tables)
{
    // Replaces any loading or error state with data.
    setState(AsyncValue<QList<TableModel>>::data(std::move(tables)));
}
