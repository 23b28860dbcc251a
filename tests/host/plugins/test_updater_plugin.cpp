/*
 * Tests the updater plug-in. It is built from a description of the running app and a presenter,
 * takes a feed URL, a check interval and a fetch function, and checkForUpdates fetches the feed,
 * compares its releases with the app and hands the outcome to the presenter. RecordingPresenter
 * keeps each outcome and interactive flag in call order, so a test can check what would have been
 * shown. Fetching is replaced by coroutines that return fixed bytes or throw, so no network is
 * used. Without a fetch function, a check fails with PStateError and nothing is presented.
 */
#include "support/build_paths.h"
#include "host/plugins/updater_plugin.h"
#include "platform/errors/exceptions.h"
#include "platform/updater/update_presenter.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QApplication>
#include <QFile>
#include <QTest>

namespace {
// Shows nothing; each present call adds one outcome and one flag, in call order.
class RecordingPresenter : public PUpdatePresenter
{
public:
    void present(const PUpdateCheckResult &result, bool interactive) override
    {
        outcomes.append(result.outcome);
        interactiveFlags.append(interactive);
    }
    QList<PUpdateCheckResult::Outcome> outcomes;
    QList<bool> interactiveFlags;
};

// A one-item feed offering version 1.5.0, build 50, with no enclosure and so no system named; the
// tests' app is at 1.4.0, build 40.
const QByteArray feed = "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                        "<channel><item><title>Version 1.5.0</title>"
                        "<link>https://parlivo.example.com/en/download</link>"
                        "<sparkle:version>50</sparkle:version>"
                        "<sparkle:shortVersionString>1.5.0</sparkle:shortVersionString>"
                        "</item></channel></rss>";

const QUrl feedUrl(QStringLiteral("http://127.0.0.1:54321/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml"));
} // namespace

class TestUpdaterPlugin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runningAppFromApplicationVersion();
    void feedAndSchedule();
    void interactiveCheckPresentsUpdate();
    void failedCheckIsPresentedAndRaised();
    void checkBeforeSetUpFails();
    void localFeedOffersNothingToThisBuild();
    void otherSystemsDownloadsAreNotOffered();
};

void TestUpdaterPlugin::runningAppFromApplicationVersion()
{
    // Restored right after currentApp and before the checks, so a failing QCOMPARE cannot leave
    // the changed version behind for later tests.
    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0+42"));
    const auto app = PHostUpdaterPlugin::currentApp();
    QCoreApplication::setApplicationVersion(saved);
    // "1.4.0+42" is split at the plus sign into the version 1.4.0 and the build number 42.
    QCOMPARE(app.version, QStringLiteral("1.4.0"));
    QCOMPARE(app.buildNumber, QStringLiteral("42"));
    QCOMPARE(app.name, QCoreApplication::applicationName());
#ifndef Q_OS_MACOS
    QVERIFY(app.systemVersion.isEmpty()); // the feed is made for macOS; other systems' versions do not compare
#endif
#if defined(Q_OS_LINUX)
    QCOMPARE(app.operatingSystem, QStringLiteral("linux"));
#endif
}

void TestUpdaterPlugin::feedAndSchedule()
{
    // An app at 1.4.0, build 40, with an empty fourth field; this test never triggers the
    // presenter.
    PHostUpdaterPlugin plugin({QStringLiteral("Parlivo"), QStringLiteral("1.4.0"), QStringLiteral("40"), {}},
                              std::make_shared<RecordingPresenter>());
    plugin.setFeedUrl(feedUrl);
    // The interval is given in seconds: 3600 becomes 3 600 000 ms, and setting it schedules a
    // check.
    plugin.setScheduledCheckInterval(3600);
    QCOMPARE(plugin.updater().feedUrl(), feedUrl);
    QCOMPARE(plugin.updater().scheduledCheckInterval(), std::chrono::milliseconds(3600 * 1000));
    QVERIFY(plugin.updater().isCheckScheduled());

    // A file: URL and a negative interval both throw PArgumentError, and the comparison below
    // shows the earlier feed URL stays in place.
    QVERIFY_THROWS_EXCEPTION(PArgumentError, plugin.setFeedUrl(QUrl(QStringLiteral("file:///etc/appcast.xml"))));
    QVERIFY_THROWS_EXCEPTION(PArgumentError, plugin.setScheduledCheckInterval(-1));
    QCOMPARE(plugin.updater().feedUrl(), feedUrl);
}

void TestUpdaterPlugin::interactiveCheckPresentsUpdate()
{
    auto presenter = std::make_shared<RecordingPresenter>();
    PHostUpdaterPlugin plugin({QStringLiteral("Parlivo"), QStringLiteral("1.4.0"), QStringLiteral("40"), {}}, presenter);
    QList<QUrl> fetched;
    // fetched is captured by reference and read after settle returns, within this test function.
    plugin.setFeedFetcher([&fetched](QUrl url) -> QCoro::Task<QByteArray> {
        fetched.append(url);
        co_return feed;
    });
    plugin.setFeedUrl(feedUrl);
    // true marks the check as started by the user; the presenter must receive the same flag.
    const auto settled = PTestWait::settle(plugin.checkForUpdates(true));
    QVERIFY(!settled.error);
    // Exactly one fetch, of the URL that was set.
    QCOMPARE(fetched, QList<QUrl>{feedUrl});
    QCOMPARE(presenter->outcomes, QList<PUpdateCheckResult::Outcome>{PUpdateCheckResult::Outcome::UpdateAvailable});
    QCOMPARE(presenter->interactiveFlags, QList<bool>{true});
}

void TestUpdaterPlugin::failedCheckIsPresentedAndRaised()
{
    auto presenter = std::make_shared<RecordingPresenter>();
    PHostUpdaterPlugin plugin({QStringLiteral("Parlivo"), QStringLiteral("1.4.0"), QStringLiteral("40"), {}}, presenter);
    plugin.setFeedFetcher([](QUrl url) -> QCoro::Task<QByteArray> {
        // The unreachable co_return makes the lambda a coroutine, so the exception is raised when
        // the check runs the task, not when the fetcher is set.
        throw PTimeoutException(QStringLiteral("HTTP GET request to ") + url.toString() + QStringLiteral(" timed out"));
        co_return QByteArray();
    });
    plugin.setFeedUrl(feedUrl);
    const auto settled = PTestWait::settle(plugin.checkForUpdates(true));
    // The timeout reaches the caller as the task's error, and the presenter is also shown Failed.
    QVERIFY(PErrors::as<PTimeoutException>(settled.error));
    QCOMPARE(presenter->outcomes, QList<PUpdateCheckResult::Outcome>{PUpdateCheckResult::Outcome::Failed});
}

void TestUpdaterPlugin::checkBeforeSetUpFails()
{
    auto presenter = std::make_shared<RecordingPresenter>();
    PHostUpdaterPlugin plugin({QStringLiteral("Parlivo"), QStringLiteral("1.4.0"), QStringLiteral("40"), {}}, presenter);
    plugin.setFeedUrl(feedUrl);
    // No fetch function was set, so the check fails with PStateError before anything is presented.
    QVERIFY(PErrors::as<PStateError>(PTestWait::settle(plugin.checkForUpdates(true)).error)); // no fetch function
    QVERIFY(presenter->outcomes.isEmpty());
}

void TestUpdaterPlugin::localFeedOffersNothingToThisBuild()
{
    // The feed the local backend serves, read as the macOS build of this very version would read it.
    QFile file(PBuildPaths::sourceDirectory()
               + QStringLiteral("/devserver/storage/parlivo_public/downloads/appcast-macos.xml"));
    // The file name is printed if the feed file cannot be opened.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray localFeed = file.readAll();
    auto presenter = std::make_shared<RecordingPresenter>();
    // This build's own version and build number, on macOS 14.0: the local feed must offer nothing
    // newer, so the outcome is UpToDate.
    PHostUpdaterPlugin plugin({QStringLiteral("Parlivo"), QStringLiteral(PARLIVO_VERSION), QStringLiteral(PARLIVO_BUILD_NUMBER),
                               QStringLiteral("14.0"), QStringLiteral("macos")},
                              presenter);
    plugin.setFeedFetcher([localFeed](QUrl) -> QCoro::Task<QByteArray> { co_return localFeed; });
    plugin.setFeedUrl(feedUrl);
    // false makes it a background check; it must still end without error.
    QVERIFY(!PTestWait::settle(plugin.checkForUpdates(false)).error);
    QCOMPARE(presenter->outcomes, QList<PUpdateCheckResult::Outcome>{PUpdateCheckResult::Outcome::UpToDate});
}

void TestUpdaterPlugin::otherSystemsDownloadsAreNotOffered()
{
    // A release made for macOS (the feed names no system) is not offered to the Linux build; one
    // whose download is for Linux is.
    const QByteArray macFeed = feed;
    QByteArray linuxFeed = feed;
    // An enclosure marked for linux is added just before the item closes, so the 1.5.0 release
    // applies to a Linux app.
    linuxFeed.replace("</item>", "<enclosure url=\"https://cdn.example.com/Parlivo-1.5.0.AppImage\" sparkle:os=\"linux\"/></item>");
    // Each pair is a feed and the outcome a Linux app at 1.4.0, build 40, must get from it:
    // UpToDate for the feed with no system, UpdateAvailable for the Linux one.
    for (const auto &[bytes, expected] : {std::pair{macFeed, PUpdateCheckResult::Outcome::UpToDate},
                                          std::pair{linuxFeed, PUpdateCheckResult::Outcome::UpdateAvailable}}) {
        auto presenter = std::make_shared<RecordingPresenter>();
        PHostUpdaterPlugin plugin({QStringLiteral("Parlivo"), QStringLiteral("1.4.0"), QStringLiteral("40"), {},
                                   QStringLiteral("linux")},
                                  presenter);
        const QByteArray served = bytes;
        plugin.setFeedFetcher([served](QUrl) -> QCoro::Task<QByteArray> { co_return served; });
        plugin.setFeedUrl(feedUrl);
        QVERIFY(!PTestWait::settle(plugin.checkForUpdates(true)).error);
        // A fresh presenter per pair, so exactly one outcome is expected each time.
        QCOMPARE(presenter->outcomes, QList<PUpdateCheckResult::Outcome>{expected});
    }
}

P_TEST_MAIN(TestUpdaterPlugin)
#include "test_updater_plugin.moc"
