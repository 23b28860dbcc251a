/*
 * Tests the appcast updater. Its pure rules decide when a feed item counts as newer and which item
 * is offered. Its asynchronous check fetches the feed through an injected fetcher, parses it,
 * picks the newest applicable item, hands the result to an injected presenter and emits
 * checkFinished. A check needs a feed URL and a fetcher, and fetch or parse errors become a Failed
 * outcome rather than an exception. Scheduled checks start once an interval and a feed URL are
 * both set, do not overlap, and a check already started keeps running when its updater is deleted.
 */
#include "platform/errors/exceptions.h"
#include "platform/updater/appcast_updater.h"
#include "platform/updater/update_presenter.h"
#include "support/test_main.h"
#include "tests/support/test_wait.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Registers the check result type with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(PUpdateCheckResult)

namespace {
// Builds the running application from its name, version, build and system version; an empty system
// means the system is unknown.
PAppcastUpdater::RunningApp runningApp(QString version = QStringLiteral("1.4.0"), QString build = QStringLiteral("40"),
                                       QString system = {})
{
    return {QStringLiteral("Parlivo"), std::move(version), std::move(build), std::move(system)};
}

// Gives every item a link, so downloadPage returns that link.
PAppcastItem item(QString shortVersion, QString version, QString minimumSystem = {})
{
    PAppcastItem item;
    item.title = QStringLiteral("Version ") + shortVersion;
    item.shortVersionString = std::move(shortVersion);
    item.version = std::move(version);
    item.minimumSystemVersion = std::move(minimumSystem);
    item.link = QUrl(QStringLiteral("https://parlivo.example.com/en/download"));
    return item;
}

// A minimal one-item feed with the build and short version as elements; the namespace declaration
// is what lets the parser read them.
QByteArray feedWith(const QByteArray &shortVersion, const QByteArray &build)
{
    return "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
           "<item><title>Version " + shortVersion + "</title>"
           "<link>https://parlivo.example.com/en/download</link>"
           "<sparkle:version>" + build + "</sparkle:version>"
           "<sparkle:shortVersionString>" + shortVersion + "</sparkle:shortVersionString>"
           "</item></channel></rss>";
}

// Records each presented result and its interactive flag in call order, so tests can count
// presentations.
class RecordingPresenter : public PUpdatePresenter
{
public:
    void present(const PUpdateCheckResult &result, bool interactive) override
    {
        results.append(result);
        interactiveFlags.append(interactive);
    }
    QList<PUpdateCheckResult> results;
    QList<bool> interactiveFlags;
};

// A feed server stand-in for the fetch function: answers with the bytes or fails, optionally after
// a pause, and counts the fetches. Its state outlives the test function, as a fetch may still be
// pending when the test ends.
struct Feed
{
    // Shared by the test and every fetch started from fetcher(). The bytes or the error decide the
    // answer, delay sets a pause before it, and fetched logs each requested URL.
    struct State
    {
        QByteArray bytes;
        std::exception_ptr error;
        std::chrono::milliseconds delay{0};
        QList<QUrl> fetched;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    explicit Feed(QByteArray bytes = {}) { state->bytes = std::move(bytes); }

    PAppcastUpdater::FeedFetcher fetcher() const
    {
        // Each fetch logs its URL before any pause, so a pending fetch is already counted; an
        // error in the state is rethrown only after the delay, so a failing fetch can also be
        // slow.
        return [state = state](QUrl url) -> QCoro::Task<QByteArray> {
            state->fetched.append(url);
            if (state->delay.count() > 0) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(state->delay);
                co_await timer;
            }
            if (state->error)
                std::rethrow_exception(state->error);
            co_return state->bytes;
        };
    }
};

// The feed address used by every check; as an https URL it is also the accepted first row of
// feedUrlMustBeWeb.
const QUrl feedUrl(QStringLiteral("https://backend.example.com/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml"));
} // namespace

class TestAppcastUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void isNewer_data();
    void isNewer();
    void newestUpdatePicksNewestApplicable();
    void minimumSystemVersion_data();
    void minimumSystemVersion();
    void checkFindsUpdateAndPresentsIt();
    void checkUpToDate();
    void fetchFailureIsAnOutcome();
    void unreadableFeedIsAnOutcome();
    void checkNeedsFeedUrlAndFetcher();
    void feedUrlMustBeWeb_data();
    void feedUrlMustBeWeb();
    void scheduledChecksRunEveryInterval();
    void scheduleStopsAndRefusesNegative();
    void scheduledCheckDoesNotOverlap();
    void destroyedDuringCheck();
};

void TestAppcastUpdater::isNewer_data()
{
    QTest::addColumn<QString>("itemShort");
    QTest::addColumn<QString>("itemBuild");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<bool>("newer");

    // Short versions are compared part by part as numbers, so 1.10 is newer than 1.9 whatever the
    // builds say. The build decides only when the short versions are equal (1.4 equals 1.4.0), or
    // when the item's short version is missing or cannot be read.
    QTest::newRow("newer version") << "1.5.0" << "41" << "1.4.0" << "40" << true;
    QTest::newRow("newer version, lower build") << "1.10" << "5" << "1.9" << "90" << true;
    QTest::newRow("older version, higher build") << "1.3.9" << "99" << "1.4.0" << "40" << false;
    QTest::newRow("same version, higher build") << "1.4" << "41" << "1.4.0" << "40" << true;
    QTest::newRow("same version, same build") << "1.4.0" << "40" << "1.4.0" << "40" << false;
    QTest::newRow("same version, lower build") << "1.4.0" << "39" << "1.4.0" << "40" << false;
    // A pre-release counts as older than its release, so 1.4.0-beta2 is not offered to 1.4.0 even
    // with a higher build, while 1.5.0-beta1 is still newer than 1.4.0.
    QTest::newRow("pre-release of the running version") << "1.4.0-beta2" << "45" << "1.4.0" << "40" << false;
    QTest::newRow("pre-release of a newer version") << "1.5.0-beta1" << "45" << "1.4.0" << "40" << true;
    QTest::newRow("no short version: builds decide") << "" << "41" << "1.4.0" << "40" << true;
    QTest::newRow("no short version, same build") << "" << "40" << "1.4.0" << "40" << false;
    QTest::newRow("unreadable short version: builds decide") << "next" << "41" << "1.4.0" << "40" << true;
    // When the builds decide and either build cannot be read as a number, the item is not newer.
    QTest::newRow("unknown running build") << "1.4.0" << "41" << "1.4.0" << "" << false;
    QTest::newRow("unreadable item build") << "1.4.0" << "abc" << "1.4.0" << "40" << false;
}

void TestAppcastUpdater::isNewer()
{
    QFETCH(QString, itemShort);
    QFETCH(QString, itemBuild);
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(bool, newer);
    QCOMPARE(PAppcastUpdater::isNewer(item(itemShort, itemBuild), version, build), newer);
}

void TestAppcastUpdater::newestUpdatePicksNewestApplicable()
{
    QList<PAppcastItem> items{item(QStringLiteral("1.3.0"), QStringLiteral("30")),
                              item(QStringLiteral("1.10.0"), QStringLiteral("60")),
                              item(QStringLiteral("2.0.0"), QStringLiteral("70"), QStringLiteral("99.0")),
                              item(QStringLiteral("1.9.0"), QStringLiteral("55")),
                              item(QStringLiteral("3.0.0"), QString())};
    // The items are in no particular order; 1.10.0 is second in the list and is still chosen.
    const auto newest = PAppcastUpdater::newestUpdate(items, runningApp(QStringLiteral("1.4.0"), QStringLiteral("40"),
                                                                        QStringLiteral("14.2")));
    QVERIFY(newest.has_value());
    // 2.0.0 needs a newer system, 3.0.0 has no build version; of the rest 1.10.0 is the newest.
    QCOMPARE(newest->shortVersionString, QStringLiteral("1.10.0"));

    // Nothing is offered when the running app already has the newest applicable build, or when the
    // list is empty.
    QVERIFY(!PAppcastUpdater::newestUpdate(items, runningApp(QStringLiteral("1.10.0"), QStringLiteral("60"),
                                                             QStringLiteral("14.2"))));
    QVERIFY(!PAppcastUpdater::newestUpdate({}, runningApp()));
}

void TestAppcastUpdater::minimumSystemVersion_data()
{
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("system");
    QTest::addColumn<bool>("offered");
    // An empty minimum or an unknown system lets the item through. Versions compare as numbers
    // with missing parts counted as zero, so 13 meets 13.0 and 10.10 meets 10.9. A minimum that is
    // not a version blocks the item.
    QTest::newRow("no minimum") << "" << "10.13" << true;
    QTest::newRow("system unknown") << "13.0" << "" << true;
    QTest::newRow("met exactly") << "13.0" << "13" << true;
    QTest::newRow("met") << "10.15" << "14.2.1" << true;
    QTest::newRow("numeric order") << "10.9" << "10.10" << true;
    QTest::newRow("not met") << "14.0" << "13.6" << false;
    QTest::newRow("unreadable minimum") << "Sonoma" << "14.0" << false;
}

void TestAppcastUpdater::minimumSystemVersion()
{
    QFETCH(QString, minimum);
    QFETCH(QString, system);
    QFETCH(bool, offered);
    const auto newest = PAppcastUpdater::newestUpdate({item(QStringLiteral("1.5.0"), QStringLiteral("50"), minimum)},
                                                      runningApp(QStringLiteral("1.4.0"), QStringLiteral("40"), system));
    QCOMPARE(newest.has_value(), offered);
}

void TestAppcastUpdater::checkFindsUpdateAndPresentsIt()
{
    Feed feed(feedWith("1.5.0", "50"));
    auto presenter = std::make_shared<RecordingPresenter>();
    PAppcastUpdater updater(runningApp());
    updater.setFeedFetcher(feed.fetcher());
    updater.setPresenter(presenter);
    updater.setFeedUrl(feedUrl);
    QSignalSpy finished(&updater, &PAppcastUpdater::checkFinished);

    // One interactive check fetches the feed URL once, presents once with the interactive flag
    // true, and emits checkFinished once.
    const PUpdateCheckResult result = PTestWait::result(updater.checkForUpdates(true));
    QCOMPARE(result.outcome, PUpdateCheckResult::Outcome::UpdateAvailable);
    QCOMPARE(result.item->shortVersionString, QStringLiteral("1.5.0"));
    QCOMPARE(result.item->downloadPage(), QUrl(QStringLiteral("https://parlivo.example.com/en/download")));
    QCOMPARE(result.currentVersion, QStringLiteral("1.4.0"));
    QCOMPARE(feed.state->fetched, QList<QUrl>{feedUrl});
    QCOMPARE(presenter->results.size(), 1);
    QCOMPARE(presenter->results.first().outcome, PUpdateCheckResult::Outcome::UpdateAvailable);
    QCOMPARE(presenter->interactiveFlags, QList<bool>{true});
    QCOMPARE(finished.size(), 1);
}

void TestAppcastUpdater::checkUpToDate()
{
    Feed feed(feedWith("1.4.0", "40"));
    auto presenter = std::make_shared<RecordingPresenter>();
    PAppcastUpdater updater(runningApp());
    updater.setFeedFetcher(feed.fetcher());
    updater.setPresenter(presenter);
    updater.setFeedUrl(feedUrl);

    // A non-interactive check still presents its up-to-date result, with the flag false.
    const PUpdateCheckResult result = PTestWait::result(updater.checkForUpdates(false));
    QCOMPARE(result.outcome, PUpdateCheckResult::Outcome::UpToDate);
    QVERIFY(!result.item);
    QCOMPARE(presenter->results.size(), 1);
    QCOMPARE(presenter->interactiveFlags, QList<bool>{false});
}

void TestAppcastUpdater::fetchFailureIsAnOutcome()
{
    Feed feed;
    feed.state->error = std::make_exception_ptr(PClientSocketException(QStringLiteral("Connection refused"), feedUrl));
    auto presenter = std::make_shared<RecordingPresenter>();
    PAppcastUpdater updater(runningApp());
    updater.setFeedFetcher(feed.fetcher());
    updater.setPresenter(presenter);
    updater.setFeedUrl(feedUrl);

    // The fetch error is caught: the result is Failed, its error text carries the message, and
    // failure keeps the original exception for type checks.
    const PUpdateCheckResult result = PTestWait::result(updater.checkForUpdates(true));
    QCOMPARE(result.outcome, PUpdateCheckResult::Outcome::Failed);
    QVERIFY(result.error.contains(QStringLiteral("Connection refused")));
    QVERIFY(PErrors::as<PClientSocketException>(result.failure));
    QCOMPARE(presenter->results.size(), 1);
    QCOMPARE(presenter->results.first().outcome, PUpdateCheckResult::Outcome::Failed);
}

void TestAppcastUpdater::unreadableFeedIsAnOutcome()
{
    Feed feed(QByteArray("<html><body>502 Bad Gateway</body></html>"));
    // No presenter is set here; the check still completes, and the parse error shows up as a
    // PFormatException failure.
    PAppcastUpdater updater(runningApp());
    updater.setFeedFetcher(feed.fetcher());
    updater.setFeedUrl(feedUrl);

    const PUpdateCheckResult result = PTestWait::result(updater.checkForUpdates(false));
    QCOMPARE(result.outcome, PUpdateCheckResult::Outcome::Failed);
    QVERIFY(PErrors::as<PFormatException>(result.failure));
}

void TestAppcastUpdater::checkNeedsFeedUrlAndFetcher()
{
    Feed feed(feedWith("1.5.0", "50"));
    PAppcastUpdater withoutUrl(runningApp());
    withoutUrl.setFeedFetcher(feed.fetcher());
    // Missing setup makes the task itself fail with PStateError instead of returning a Failed
    // outcome, and no fetch is made.
    QVERIFY(PErrors::as<PStateError>(PTestWait::settle(withoutUrl.checkForUpdates(true)).error));

    PAppcastUpdater withoutFetcher(runningApp());
    withoutFetcher.setFeedUrl(feedUrl);
    QVERIFY(PErrors::as<PStateError>(PTestWait::settle(withoutFetcher.checkForUpdates(true)).error));
    QVERIFY(feed.state->fetched.isEmpty());
}

void TestAppcastUpdater::feedUrlMustBeWeb_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    // Only https, or http on the loopback address, is accepted. Rejected URLs throw PArgumentError
    // and leave the previously empty feed URL unchanged.
    QTest::newRow("https") << feedUrl.toString() << true;
    QTest::newRow("http on loopback") << "http://127.0.0.1:54321/storage/v1/object/public/x/appcast-macos.xml" << true;
    QTest::newRow("file") << "file:///tmp/appcast.xml" << false;
    QTest::newRow("relative") << "downloads/appcast-macos.xml" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
}

void TestAppcastUpdater::feedUrlMustBeWeb()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    PAppcastUpdater updater(runningApp());
    if (accepted) {
        updater.setFeedUrl(QUrl(url));
        QCOMPARE(updater.feedUrl(), QUrl(url));
    } else {
        QVERIFY_THROWS_EXCEPTION(PArgumentError, updater.setFeedUrl(QUrl(url)));
        QVERIFY(updater.feedUrl().isEmpty());
    }
}

void TestAppcastUpdater::scheduledChecksRunEveryInterval()
{
    Feed feed(feedWith("1.5.0", "50"));
    auto presenter = std::make_shared<RecordingPresenter>();
    PAppcastUpdater updater(runningApp());
    updater.setFeedFetcher(feed.fetcher());
    updater.setPresenter(presenter);
    updater.setScheduledCheckInterval(20ms);
    QVERIFY(!updater.isCheckScheduled()); // not before a feed is set
    updater.setFeedUrl(feedUrl);
    QVERIFY(updater.isCheckScheduled());
    QCOMPARE(updater.scheduledCheckInterval(), 20ms);
    QVERIFY(feed.state->fetched.isEmpty()); // the first scheduled check comes after one interval

    // With a 20 ms interval at least two checks finish within the timeout; argument 1 of
    // checkFinished is the interactive flag.
    QSignalSpy finished(&updater, &PAppcastUpdater::checkFinished);
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 2, 5000);
    QVERIFY(!finished.first().at(1).toBool()); // scheduled checks are not interactive
    QVERIFY(presenter->results.size() >= 2);
    QCOMPARE(presenter->results.first().outcome, PUpdateCheckResult::Outcome::UpdateAvailable);
    QCOMPARE(presenter->interactiveFlags.first(), false);
}

void TestAppcastUpdater::scheduleStopsAndRefusesNegative()
{
    Feed feed(feedWith("1.5.0", "50"));
    PAppcastUpdater updater(runningApp());
    updater.setFeedFetcher(feed.fetcher());
    updater.setFeedUrl(feedUrl);
    updater.setScheduledCheckInterval(3600s);
    QVERIFY(updater.isCheckScheduled());
    // A negative interval throws and keeps the previous one; zero stops scheduling.
    QVERIFY_THROWS_EXCEPTION(PArgumentError, updater.setScheduledCheckInterval(-1ms));
    QCOMPARE(updater.scheduledCheckInterval(), std::chrono::milliseconds(3600s));
    updater.setScheduledCheckInterval(0ms);
    QVERIFY(!updater.isCheckScheduled());
}

void TestAppcastUpdater::scheduledCheckDoesNotOverlap()
{
    Feed feed(feedWith("1.5.0", "50"));
    // Each fetch takes 200 ms while ticks come every 10 ms, so about 20 ticks fall inside the
    // first fetch; the fetch count seen at the first checkFinished must still be 1.
    feed.state->delay = 200ms;
    PAppcastUpdater updater(runningApp());
    updater.setFeedFetcher(feed.fetcher());
    updater.setFeedUrl(feedUrl);
    QList<qsizetype> fetchesWhenFinished;
    connect(&updater, &PAppcastUpdater::checkFinished, this,
            [&] { fetchesWhenFinished.append(feed.state->fetched.size()); });
    updater.setScheduledCheckInterval(10ms);

    QTRY_VERIFY_WITH_TIMEOUT(fetchesWhenFinished.size() >= 1, 5000);
    // Stops the schedule so that no further check starts while the test ends.
    updater.setScheduledCheckInterval(0ms);
    // Many ticks passed while the first fetch was pending; none of them started a fetch of its own.
    QCOMPARE(fetchesWhenFinished.first(), 1);
}

void TestAppcastUpdater::destroyedDuringCheck()
{
    Feed feed(feedWith("1.5.0", "50"));
    feed.state->delay = 30ms;
    auto presenter = std::make_shared<RecordingPresenter>();
    // Created on the heap so it can be deleted while its 30 ms fetch is pending.
    auto *updater = new PAppcastUpdater(runningApp());
    updater->setFeedFetcher(feed.fetcher());
    updater->setPresenter(presenter);
    updater->setFeedUrl(feedUrl);
    auto task = updater->checkForUpdates(true);
    delete updater;
    // The task outlives the updater and still completes with UpdateAvailable.
    const PUpdateCheckResult result = PTestWait::result(task);
    QCOMPARE(result.outcome, PUpdateCheckResult::Outcome::UpdateAvailable);
    QVERIFY(presenter->results.isEmpty()); // nothing is shown for an updater that is gone
}

P_TEST_GUILESS_MAIN(TestAppcastUpdater)
#include "test_appcast_updater.moc"
