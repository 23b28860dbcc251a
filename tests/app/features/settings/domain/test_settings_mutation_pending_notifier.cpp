/*
 * Checks the pending flag of settings writes. The flag is true while any owner token is
 * registered, and tokens are told apart by identity. Repeated or unknown calls change nothing,
 * listeners hear only actual flips, and invalidating the provider rebuilds it with no owners. The
 * file also pins the text and type name of the superseded exception.
 */
#include "app/features/settings/domain/settings_mutation_pending_notifier.h"
#include "app/features/settings/domain/settings_mutation_superseded_exception.h"
#include "app/features/settings/domain/settings_providers.h"
#include "support/test_main.h"

#include <QTest>

#include <memory>

// The pending flag of settings writes: true while any owner has writes pending.
class TestSettingsMutationPendingNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheSetOfOwners()
    {
        ProviderContainer container;
        QList<bool> changes;
        auto subscription = container.listen(settingsMutationPendingProvider,
                                             [&changes](const bool &pending) { changes.append(pending); });
        auto &notifier = container.notifier(settingsMutationPendingProvider);
        const PSettingsMutationOwnerToken first = std::make_shared<int>(1);
        // Two separate pointers to equal ints. They count as two owners, not one.
        const PSettingsMutationOwnerToken second = std::make_shared<int>(1); // equal content, other identity

        QCOMPARE(container.read(settingsMutationPendingProvider), false);
        notifier.setOwnerPending(first, true);
        // Marking first as pending twice is not counted twice. Once second leaves, the single
        // earlier false for first was enough to clear it.
        notifier.setOwnerPending(first, true);
        notifier.setOwnerPending(second, true);
        QCOMPARE(container.read(settingsMutationPendingProvider), true);
        notifier.setOwnerPending(first, false);
        QCOMPARE(container.read(settingsMutationPendingProvider), true);
        notifier.setOwnerPending(second, false);
        QCOMPARE(container.read(settingsMutationPendingProvider), false);
        // Removing an owner that is not registered leaves the flag false and announces nothing.
        notifier.setOwnerPending(second, false); // an owner that is not there
        QCOMPARE(container.read(settingsMutationPendingProvider), false);
        // Only the changes of the flag are announced.
        QCOMPARE(changes, (QList<bool>{true, false}));
    }

    void rebuildStartsEmpty()
    {
        ProviderContainer container;
        auto &notifier = container.notifier(settingsMutationPendingProvider);
        const PSettingsMutationOwnerToken owner = std::make_shared<int>(1);
        notifier.setOwnerPending(owner, true);
        // The rebuild drops every owner. If first survived, the flag would stay true after other
        // leaves below.
        container.invalidate(settingsMutationPendingProvider);
        QCOMPARE(container.read(settingsMutationPendingProvider), false);
        // The old owner is gone with the rebuild: a second owner alone decides.
        const PSettingsMutationOwnerToken other = std::make_shared<int>(2);
        notifier.setOwnerPending(other, true);
        notifier.setOwnerPending(other, false);
        QCOMPARE(container.read(settingsMutationPendingProvider), false);
    }

    void supersededExceptionText()
    {
        const PSettingsMutationSupersededException error;
        QCOMPARE(error.message(), QStringLiteral("The settings session changed before the update finished."));
        QCOMPARE(error.toText(), QStringLiteral("The settings session changed before the update finished."));
        // what() returns the same text, encoded as UTF-8.
        QCOMPARE(QString::fromUtf8(error.what()), error.toText());
        QCOMPARE(error.typeName(), QStringLiteral("SettingsMutationSupersededException"));
        // The exception is marked as not being a programming error.
        QVERIFY(!error.isProgrammingError());
    }
};

P_TEST_GUILESS_MAIN(TestSettingsMutationPendingNotifier)
#include "test_settings_mutation_pending_notifier.moc"
