/*
 * Holds the design list of the current restaurant and serialises saving and deleting its designs.
 * build() waits for the restaurant, activates it and loads its designs. Each write is queued on
 * m_mutations, goes through the repository, and then reloads the list, which is published only if
 * the same restaurant activation is still current. Activation counters and per-restaurant
 * revisions fence off stale results: a build() load that finishes after a write began is dropped,
 * and so is a write result that arrives after the activation changed. In both cases the restaurant
 * is marked for reload, and when the last queued write finishes, a mark on the current restaurant
 * invalidates the notifier so build() runs again.
 */
#include "app/features/qr_codes/domain/qr_code_design_notifier.h"

#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/data/qr_code_repository_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/utils/app_error.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The task's completion as a value, for a write that gives none.
QCoro::Task<bool> completed(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

const AsyncNotifierProvider<PQrCodeDesignNotifier> qrCodeDesignNotifierProvider{u"qrCodeDesignNotifierProvider"_s};

// Every early return gives the state already shown, or the built-in default, rather than an error,
// so a superseded build leaves the display as it is.
QCoro::Task<PQrCodeDesignState> PQrCodeDesignNotifier::build()
{
    const Ref ref = this->ref();
    ref.read(loggerProvider)->d(u"PQrCodeDesignNotifier.build"_s);

    const std::optional<RestaurantModel> restaurant = co_await ref.watchFuture(restaurantNotifierProvider);
    const std::optional<QString> restaurantId = restaurant ? std::optional<QString>(restaurant->id()) : std::nullopt;
    // The restaurant may have changed while the await was suspended; if the provider now names
    // another one, this build gives way.
    if (!mounted() || !currentRestaurantMatches(restaurantId))
        co_return currentStateOrBuiltInDefault();

    // The activation is bumped only on a change of restaurant, so rebuilding for the same
    // restaurant keeps queued write contexts valid.
    const quint64 activation = activateRestaurant(restaurantId);
    if (!isActiveRestaurant(activation, restaurantId))
        co_return currentStateOrBuiltInDefault();
    if (!restaurantId)
        co_return PQrCodeDesignState::builtInDefault();

    const QString id = *restaurantId;
    // The revision is taken before loading. A write fence, or a first reload request for this
    // restaurant, advances it during the load, and the loaded list is then dropped.
    const quint64 revision = restaurantRevision(id);
    const std::shared_ptr<PQRCodeRepository> repository = ref.read(qrCodeRepositoryProvider);
    auto loading = repository->getQrDesigns(id);
    QList<PQrCodeDesignRecord> records = co_await std::move(loading);
    // Publishing clears this restaurant's reload mark, because the list just read is current.
    if (isActiveRestaurant(activation, restaurantId) && restaurantRevision(id) == revision) {
        completeAuthoritativeReload(id);
        co_return PQrCodeDesignState::fromRecords(restaurantId, std::move(records), std::nullopt, std::nullopt);
    }
    co_return currentStateOrBuiltInDefault();
}

// Returns none without writing unless a restaurant is loaded and it is the one build() activated.
// Otherwise it returns the stored record, even when that record was not published.
QCoro::Task<std::optional<PQrCodeDesignRecord>> PQrCodeDesignNotifier::saveDesign(PQrCodeDesign design)
{
    const auto hold = keepAlive();
    const std::optional<std::optional<QString>> current = currentRestaurantId();
    // current is none while the restaurant has no value, and holds none when there is no
    // restaurant; either case stops the save.
    if (!mounted() || !current || !*current || !m_hasActiveRestaurant || **current != m_activeRestaurantId)
        co_return std::nullopt;

    // The context pins the activation at call time, so a write whose turn comes after a restaurant
    // switch is skipped.
    const MutationContext context{**current, m_activation};
    const QString id = context.restaurantId;
    Write<PQrCodeDesignRecord> write = [design, id](PQRCodeRepository &repository) {
        return repository.upsertQrDesign(design, id);
    };
    // The saved design is passed to fromRecords as the one to keep active; publish is called only
    // while the context is still active.
    Publish<PQrCodeDesignRecord> publish = [this, id](QList<PQrCodeDesignRecord> records, const PQrCodeDesignRecord &record) {
        setState(AsyncValue<PQrCodeDesignState>::data(
            PQrCodeDesignState::fromRecords(id, std::move(records), record.design(), std::nullopt)));
        ref().read(loggerProvider)->d(u"PQrCodeDesignNotifier.saveDesign: saved id="_s + record.id());
    };
    auto queued = queueWrite(context, std::move(write), std::move(publish), u"saveDesign"_s);
    co_return co_await std::move(queued);
}

QCoro::Task<void> PQrCodeDesignNotifier::deleteDesign(QString designId)
{
    const auto hold = keepAlive();
    const std::optional<std::optional<QString>> current = currentRestaurantId();
    if (!mounted() || !current || !*current)
        co_return;
    const AsyncValue<PQrCodeDesignState> &designs = state();
    // Unlike saveDesign, this does not check m_hasActiveRestaurant; it requires the state shown to
    // belong to the current restaurant.
    if (!designs.hasValue() || designs.hasError() || designs.value()->restaurantId != **current)
        co_return;

    const MutationContext context{**current, m_activation};
    const QString id = context.restaurantId;
    // The design active before the delete, read when the delete's turn comes; it stays active
    // unless it is the deleted one.
    auto previousActive = std::make_shared<std::optional<PQrCodeDesign>>();
    // The state is read when the queue reaches this write, not when deleteDesign was called, so it
    // reflects writes queued earlier.
    Write<bool> write = [this, previousActive, designId, id](PQRCodeRepository &repository) {
        if (state().hasValue() && state().value()->restaurantId == id)
            *previousActive = state().value()->activeDesign;
        // completed turns the void delete into a bool task, because Write needs a value.
        return completed(repository.deleteQrDesign(designId, id));
    };
    Publish<bool> publish = [this, previousActive, designId, id](QList<PQrCodeDesignRecord> records, const bool &) {
        setState(AsyncValue<PQrCodeDesignState>::data(
            PQrCodeDesignState::fromRecords(id, std::move(records), *previousActive, designId)));
        ref().read(loggerProvider)->d(u"PQrCodeDesignNotifier.deleteDesign: deleted id="_s + designId);
    };
    auto queued = queueWrite(context, std::move(write), std::move(publish), u"deleteDesign"_s);
    co_await std::move(queued);
}

template<typename T>
QCoro::Task<std::optional<T>> PQrCodeDesignNotifier::queueWrite(MutationContext context, Write<T> write,
                                                                 Publish<T> publish, QString operation)
{
    // The counter goes up before queuing and comes down in mutationFinished whether the write ran,
    // was skipped or threw, so the reload flush happens when the count returns to zero.
    ++m_pendingMutations;
    auto run = [this, context, write, publish, operation] { return runWrite(context, write, publish, operation); };
    auto queued = m_mutations.run(std::move(run));
    std::optional<T> written;
    std::exception_ptr failure;
    try {
        // The exception is held and rethrown only after mutationFinished, so the counter is
        // lowered on failure too.
        written = co_await std::move(queued);
    } catch (...) {
        failure = std::current_exception();
    }
    mutationFinished();
    if (failure)
        std::rethrow_exception(failure);
    co_return written;
}

template<typename T>
QCoro::Task<std::optional<T>> PQrCodeDesignNotifier::runWrite(MutationContext context, Write<T> write,
                                                               Publish<T> publish, QString operation)
{
    // A context superseded while it waited in the queue skips the write entirely.
    if (!isActiveContext(context))
        co_return std::nullopt;
    const QString id = context.restaurantId;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<PQRCodeRepository> repository = ref().read(qrCodeRepositoryProvider);
        // Fencing before the write advances the revision, so a build() load already running is
        // dropped, and the restaurant stays marked until a fresh list is published.
        beginMutationFence(id);
        auto writing = write(*repository);
        const T written = co_await std::move(writing);
        // A second fence drops any build() load that started while the write was in flight and
        // might have read the list from before it.
        beginMutationFence(id);
        if (!isActiveContext(context)) {
            requestAuthoritativeReload(id);
            // The restaurant changed during the write: the result is returned unpublished, and the
            // mark stays for the next flush.
            co_return std::optional<T>(written);
        }
        auto loading = repository->getQrDesigns(id);
        QList<PQrCodeDesignRecord> records = co_await std::move(loading);
        if (isActiveContext(context)) {
            completeAuthoritativeReload(id);
            // The records come from the reload after the write, so the published list includes
            // this write and any earlier ones.
            publish(std::move(records), written);
        } else {
            requestAuthoritativeReload(id);
        }
        co_return std::optional<T>(written);
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure the restaurant is marked for reload. The error is reported only while mounted and
    // is then rethrown to the caller.
    requestAuthoritativeReload(id);
    if (mounted()) {
        Ref current = ref();
        const QString reportContext = u"PQrCodeDesignNotifier."_s + operation + u" failed"_s;
        // The report is awaited before rethrowing, with a context such as
        // "PQrCodeDesignNotifier.saveDesign failed".
        co_await PAppError::report(current, failure, QString(), reportContext);
    }
    std::rethrow_exception(failure);
}

void PQrCodeDesignNotifier::mutationFinished()
{
    // before holds the count prior to this finish, so 1 means this was the last pending write.
    const int before = m_pendingMutations--;
    if (before == 1)
        flushAuthoritativeReload();
}

quint64 PQrCodeDesignNotifier::activateRestaurant(const std::optional<QString> &restaurantId)
{
    if (m_hasActiveRestaurant && m_activeRestaurantId == restaurantId)
        return m_activation;
    m_hasActiveRestaurant = true;
    m_activeRestaurantId = restaurantId;
    // A new activation makes every MutationContext created before it inactive.
    ++m_activation;
    pruneRestaurantRevisions();
    return m_activation;
}

PQrCodeDesignState PQrCodeDesignNotifier::currentStateOrBuiltInDefault() const
{
    if (mounted() && state().hasValue())
        return *state().value();
    return PQrCodeDesignState::builtInDefault();
}

void PQrCodeDesignNotifier::beginMutationFence(const QString &restaurantId)
{
    if (!mounted())
        return;
    // Unlike requestAuthoritativeReload, a fence advances the revision even when the restaurant is
    // already marked, so the start of each write drops any load that began before it.
    m_pendingAuthoritativeReloads.insert(restaurantId);
    advanceRestaurantRevision(restaurantId);
    pruneRestaurantRevisions();
}

void PQrCodeDesignNotifier::requestAuthoritativeReload(const QString &restaurantId)
{
    if (!mounted())
        return;
    // A restaurant that is already marked is not advanced again.
    if (!m_pendingAuthoritativeReloads.contains(restaurantId)) {
        m_pendingAuthoritativeReloads.insert(restaurantId);
        advanceRestaurantRevision(restaurantId);
    }
    pruneRestaurantRevisions();
}

void PQrCodeDesignNotifier::completeAuthoritativeReload(const QString &restaurantId)
{
    m_pendingAuthoritativeReloads.remove(restaurantId);
    pruneRestaurantRevisions();
}

void PQrCodeDesignNotifier::flushAuthoritativeReload()
{
    if (!mounted())
        return;
    const std::optional<std::optional<QString>> current = currentRestaurantId();
    const std::optional<QString> id = current ? *current : std::nullopt;
    // Marks on other restaurants are thrown away here, so only the current restaurant can trigger
    // a rebuild.
    const bool marked = id && m_pendingAuthoritativeReloads.contains(*id);
    m_pendingAuthoritativeReloads.clear();
    if (marked) {
        advanceRestaurantRevision(*id);
        pruneRestaurantRevisions();
        // Advancing the revision before invalidating drops any build() load still in flight, and
        // the rebuild then loads afresh.
        ref().invalidateSelf();
    } else {
        pruneRestaurantRevisions();
    }
}

void PQrCodeDesignNotifier::advanceRestaurantRevision(const QString &restaurantId)
{
    // A restaurant with no entry counts as revision 0, so its first advance stores 1.
    m_restaurantRevisions[restaurantId] = restaurantRevision(restaurantId) + 1;
}

quint64 PQrCodeDesignNotifier::restaurantRevision(const QString &restaurantId) const
{
    return m_restaurantRevisions.value(restaurantId, 0);
}

void PQrCodeDesignNotifier::pruneRestaurantRevisions()
{
    // Only the active restaurant and marked restaurants keep an entry, so the map does not grow
    // with every restaurant visited; a pruned restaurant starts again at 0.
    for (auto entry = m_restaurantRevisions.begin(); entry != m_restaurantRevisions.end();) {
        if (entry.key() != m_activeRestaurantId && !m_pendingAuthoritativeReloads.contains(entry.key()))
            entry = m_restaurantRevisions.erase(entry);
        else
            ++entry;
    }
}

bool PQrCodeDesignNotifier::isActiveContext(const MutationContext &context) const
{
    return isActiveRestaurant(context.activation, context.restaurantId);
}

bool PQrCodeDesignNotifier::isActiveRestaurant(quint64 activation, const std::optional<QString> &restaurantId) const
{
    // All five conditions must hold: mounted, the same activation, an active restaurant, the same
    // id, and the restaurant provider still naming it.
    return mounted() && activation == m_activation && m_hasActiveRestaurant && m_activeRestaurantId == restaurantId
           && currentRestaurantMatches(restaurantId);
}

bool PQrCodeDesignNotifier::currentRestaurantMatches(const std::optional<QString> &restaurantId) const
{
    if (!mounted())
        return false;
    const std::optional<std::optional<QString>> current = currentRestaurantId();
    return current && *current == restaurantId;
}

// Three outcomes: none when unmounted or when the restaurant has no value, a present none when
// there is no restaurant, or the restaurant's id.
std::optional<std::optional<QString>> PQrCodeDesignNotifier::currentRestaurantId() const
{
    if (!mounted())
        return std::nullopt;
    const AsyncValue<std::optional<RestaurantModel>> restaurant = ref().read(restaurantNotifierProvider);
    if (!restaurant.hasValue())
        return std::nullopt;
    const std::optional<RestaurantModel> &model = *restaurant.value();
    return std::optional<std::optional<QString>>(model ? std::optional<QString>(model->id()) : std::nullopt);
}
