/*
 * A notifier whose integer state is the current onboarding step, kept between nameStep and
 * launchStep, plus a coroutine finish() that creates or renames the restaurant and adds missing
 * tables. The restaurant made by a first finish() is remembered in m_createdRestaurant, so a retry
 * reuses it instead of creating another; restart() forgets it. After each await, finish() checks
 * mounted() and stops with a PStateError once the notifier is gone. Errors not already reported by
 * the notifiers it calls are reported once through PAppError and then rethrown.
 */
#include "app/features/onboarding/domain/onboarding_notifier.h"

#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/data/qr_code_repository_providers.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/utils/app_error.h"
#include "platform/errors/exceptions.h"

#include <QJsonObject>

#include <algorithm>

namespace {

// Thrown when the container went away in the middle of finishing: nothing more may be done.
void ensureMounted(bool mounted)
{
    if (!mounted)
        throw PStateError(QStringLiteral("Onboarding ended before its set-up finished."));
}

} // namespace

int OnboardingNotifier::build()
{
    ref().read(loggerProvider)->d(QStringLiteral("OnboardingNotifier.build"));
    return nameStep;
}

void OnboardingNotifier::nextStep()
{
    ref().read(loggerProvider)->d(QStringLiteral("OnboardingNotifier.nextStep: step=%1").arg(state()));
    // The step is clamped: at launchStep nextStep does nothing, and at nameStep previousStep does
    // nothing.
    if (state() < launchStep)
        setState(state() + 1);
}

void OnboardingNotifier::previousStep()
{
    ref().read(loggerProvider)->d(QStringLiteral("OnboardingNotifier.previousStep: step=%1").arg(state()));
    if (state() > nameStep)
        setState(state() - 1);
}

void OnboardingNotifier::showNameStep()
{
    ref().read(loggerProvider)->d(QStringLiteral("OnboardingNotifier.showNameStep: step=%1").arg(state()));
    setState(nameStep);
}

void OnboardingNotifier::restart()
{
    ref().read(loggerProvider)->d(QStringLiteral("OnboardingNotifier.restart: step=%1").arg(state()));
    // Clearing the remembered restaurant makes the next finish() create a new one.
    m_createdRestaurant.reset();
    setState(nameStep);
}

void OnboardingNotifier::completeOnboarding()
{
    ref().read(loggerProvider)->d(QStringLiteral("OnboardingNotifier.completeOnboarding"));
}

QCoro::Task<RestaurantModel> OnboardingNotifier::finish(QString name, int tableCount, QString labelPrefix)
{
    // `hold` lives until the coroutine ends, across all of its awaits.
    const auto hold = keepAlive();
    const Ref ref = this->ref();
    const ParlivoLoggerPtr logger = ref.read(loggerProvider);
    logger->d(QStringLiteral("OnboardingNotifier.finish: tables=%1 reuse=%2")
                  .arg(tableCount)
                  .arg(m_createdRestaurant ? QStringLiteral("yes") : QStringLiteral("no")));

    // Failures of the restaurant and tables notifiers are reported by them.
    bool reportedAlready = false;
    std::exception_ptr failure;
    try {
        std::optional<RestaurantModel> restaurant = m_createdRestaurant;
        const bool reused = restaurant.has_value();
        if (!restaurant) {
            // The flag is true only while awaiting a call whose own notifier reports its failures.
            // It returns to false once that call succeeds, so a later ensureMounted failure is
            // still reported here.
            reportedAlready = true;
            auto creating = ref.notifier(restaurantNotifierProvider).create(name);
            restaurant = co_await std::move(creating);
            reportedAlready = false;
            m_createdRestaurant = restaurant;
            ensureMounted(mounted());
        } else if (restaurant->name() != name) {
            logger->d(QStringLiteral("OnboardingNotifier.finish: renaming id=") + restaurant->id());
            const QJsonObject fields{{QStringLiteral("name"), name}};
            auto renaming = ref.notifier(restaurantListProvider).updateRestaurant(restaurant->id(), fields);
            restaurant = co_await std::move(renaming);
            m_createdRestaurant = restaurant;
            ensureMounted(mounted());
        }
        const QString restaurantId = restaurant->id();

        // A tableCount of zero or less skips the tables entirely, even for a reused restaurant.
        if (tableCount > 0) {
            qint64 missing = tableCount;
            if (reused) {
                // An earlier attempt may have stored the tables and lost only the answer.
                const std::shared_ptr<PQRCodeRepository> repository = ref.read(qrCodeRepositoryProvider);
                auto reading = repository->getTables(restaurantId);
                const QList<TableModel> existing = co_await std::move(reading);
                ensureMounted(mounted());
                // For example, with tableCount 10 and 4 stored tables, missing is 6. With 12
                // stored, missing is -2: it is logged as 0 and no tables are added.
                missing = tableCount - existing.size();
                logger->d(QStringLiteral("OnboardingNotifier.finish: %1 tables there, %2 missing")
                              .arg(existing.size())
                              .arg(std::max<qint64>(missing, 0)));
            }
            if (missing > 0) {
                reportedAlready = true;
                auto adding = ref.notifier(qrCodeNotifierProvider).addBulkTablesForRestaurant(restaurantId, missing,
                                                                                             labelPrefix);
                co_await std::move(adding);
                reportedAlready = false;
                ensureMounted(mounted());
            }
        }
        completeOnboarding();
        const RestaurantModel finished = *restaurant;
        co_return finished;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reporting needs a live notifier, so an unmounted one skips it. The exception is rethrown
    // either way, so callers always see the failure. This point is reached only through the catch,
    // because success returns earlier.
    if (!reportedAlready && mounted()) {
        Ref current = this->ref();
        co_await PAppError::report(current, failure, QString(), QStringLiteral("OnboardingNotifier.finish failed"));
    }
    std::rethrow_exception(failure);
}
