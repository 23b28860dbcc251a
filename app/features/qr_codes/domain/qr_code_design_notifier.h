#pragma once

#include "app/features/qr_codes/domain/qr_code_design_state.h"
#include "platform/async/serial_chain.h"
#include "platform/state/state.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class PQRCodeRepository;

// The saved card designs of the current restaurant and the design active for it.
//
// Saves and deletes are backend calls followed by a full reload of the restaurant's designs; they
// run one after another in one queue (for every restaurant). Each write fences its restaurant by
// raising that restaurant's revision, so a load that overlaps it never publishes its older list;
// the write publishes its own reload, and only while the restaurant it was accepted for is still
// the active one (same activation) and the current one. A write that could not publish leaves its
// restaurant marked; when the queue drains and the current restaurant is marked, the notifier
// rebuilds from the backend. The bookkeeping lives as long as the notifier, across rebuilds.
class PQrCodeDesignNotifier : public AsyncNotifier<PQrCodeDesignState>
{
public:
    QCoro::Task<PQrCodeDesignState> build() override;

    // Saves the design as the current restaurant's default design and makes it active. None when
    // there is no current restaurant, it is not the one loaded here, or it stopped being active
    // before the backend call; the stored record otherwise. Backend failures are reported and
    // rethrown; the state stays as it was.
    QCoro::Task<std::optional<PQrCodeDesignRecord>> saveDesign(PQrCodeDesign design);
    // Deletes one design of the current restaurant and reloads; the active design stays unless it
    // was the deleted one. Does nothing when the loaded designs are not the current restaurant's.
    QCoro::Task<void> deleteDesign(QString designId);

    // Writes queued or running.
    int pendingMutations() const { return m_pendingMutations; }

private:
    struct MutationContext
    {
        QString restaurantId;
        quint64 activation = 0;
    };

    // Starts the backend write with the repository; its result goes to `publish`.
    template<typename T>
    using Write = std::function<QCoro::Task<T>(PQRCodeRepository &repository)>;
    // Publishes the restaurant's reloaded designs after the write that gave `written`.
    template<typename T>
    using Publish = std::function<void(QList<PQrCodeDesignRecord> records, const T &written)>;

    // Queues runWrite() in the chain of writes, counted as pending until it has ended (the last
    // one to end flushes the reloads asked for meanwhile).
    template<typename T>
    QCoro::Task<std::optional<T>> queueWrite(MutationContext context, Write<T> write, Publish<T> publish,
                                             QString operation);
    // One write at its turn in the queue: none when the context stopped being active meanwhile.
    // Otherwise fences the restaurant, runs `write`, fences again and, while the context is still
    // active, reloads the restaurant's designs and publishes them; else marks the restaurant for a
    // reload. A failure marks it too, is reported as "PQrCodeDesignNotifier.<operation> failed"
    // and rethrown.
    template<typename T>
    QCoro::Task<std::optional<T>> runWrite(MutationContext context, Write<T> write, Publish<T> publish,
                                           QString operation);
    void mutationFinished();

    quint64 activateRestaurant(const std::optional<QString> &restaurantId);
    PQrCodeDesignState currentStateOrBuiltInDefault() const;

    void beginMutationFence(const QString &restaurantId);
    void requestAuthoritativeReload(const QString &restaurantId);
    void completeAuthoritativeReload(const QString &restaurantId);
    void flushAuthoritativeReload();
    void advanceRestaurantRevision(const QString &restaurantId);
    quint64 restaurantRevision(const QString &restaurantId) const;
    void pruneRestaurantRevisions();

    bool isActiveContext(const MutationContext &context) const;
    bool isActiveRestaurant(quint64 activation, const std::optional<QString> &restaurantId) const;
    bool currentRestaurantMatches(const std::optional<QString> &restaurantId) const;
    // The current restaurant's id; the outer none while the restaurant provider holds no data.
    std::optional<std::optional<QString>> currentRestaurantId() const;

    QHash<QString, quint64> m_restaurantRevisions;
    quint64 m_activation = 0;
    std::optional<QString> m_activeRestaurantId;
    bool m_hasActiveRestaurant = false;
    PSerialChain m_mutations;
    int m_pendingMutations = 0;
    QSet<QString> m_pendingAuthoritativeReloads;
};

// The saved designs of the current restaurant. Kept for the life of the container, rebuilt when
// the current restaurant changes; a failed load is retried by the container's default.
extern const AsyncNotifierProvider<PQrCodeDesignNotifier> qrCodeDesignNotifierProvider;
