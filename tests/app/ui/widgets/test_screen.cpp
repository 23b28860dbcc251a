/*
 * Checks PScreen, the base for pages that render from providers and the current language: that a
 * screen renders once when built, on a language change, once per turn of provider changes, once
 * after a theme change and, when hidden, only once shown again. It also checks how runAction and
 * awaitAction turn an action's outcome into a toast, a log line and a result, what happens when
 * the page goes while the action runs, and how ask hands back a dialog's answer. init sets English
 * and builds a provider container whose logger sink fills m_entries, plus a shown window with one
 * CounterPage. The small coroutines below give actions that fail, succeed or wait on a promise.
 */
#include "app/providers/core_providers.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/screen.h"
#include "platform/async/shared_future.h"
#include "platform/errors/exceptions.h"
#include "platform/state/state.h"
#include "platform/widgets/toast_messenger.h"

#include "support/test_main.h"
#include "support/test_wait.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds an int that starts at 0; increment sets it one higher, which tells the screens that watch
// it.
class CounterNotifier : public Notifier<int>
{
public:
    int build() override { return 0; }
    void increment() { setState(state() + 1); }
};
// One provider for all tests; each test's new container starts it again at 0.
const NotifierProvider<CounterNotifier> counterProvider{QStringLiteral("counterProvider")};

// A page that shows the counter and a translated word.
class CounterPage : public PScreen
{
public:
    // whileHidden defaults to suspend, so a hidden page holds back its renders until it shows.
    CounterPage(ProviderContainer &container, QWidget *parent, WhileHidden whileHidden = WhileHidden::suspend)
        : PScreen(container, whileHidden, parent)
    {
        m_label = new QLabel(this);
        // Rendered once here, so renders is 1 right after construction.
        render();
    }

    void render() override
    {
        ++renders;
        // Watching counterProvider through the screen's watcher makes a change of the counter
        // render the page again; e.g. in English with the counter at 2 the label reads "Save 2".
        m_label->setText(PGeneralStrings::tr(PGeneralStrings::save, this) + QLatin1Char(' ') +
                         QString::number(watcher().watch(counterProvider)));
    }

    QString text() const { return m_label->text(); }

    using PScreen::ask;
    using PScreen::awaitAction;
    using PScreen::runAction;

    int renders = 0;

private:
    QLabel *m_label = nullptr;
};

// A screen part without a container, on another base widget.
class WordDialog : public PScreenOf<QDialog>
{
public:
    explicit WordDialog(QWidget *parent)
        : PScreenOf<QDialog>(parent)
    {
        // It has no container, so it follows only the language, through the title it sets in
        // render.
        render();
    }

    void render() override { setWindowTitle(PGeneralStrings::tr(PGeneralStrings::cancel, this)); }
};

// A screen part that picks a colour and counts its renders.
class ColourPart : public PScreen
{
public:
    explicit ColourPart(QWidget *parent)
        : PScreen(parent)
    {
        m_label = new QLabel(this);
        // followTheme is called before the first render, so later palette and style sheet changes
        // render this part again.
        followTheme();
        render();
    }

    void render() override
    {
        ++renders;
        // The window colour as #rrggbb, e.g. #112233 once the theme test sets that colour.
        m_label->setText(palette().color(QPalette::Window).name());
    }

    QString text() const { return m_label->text(); }
    int renders = 0;

private:
    QLabel *m_label = nullptr;
};

// A dialog that is accepted with a number.
class ChoiceDialog : public QDialog
{
public:
    explicit ChoiceDialog(QWidget *parent)
        : QDialog(parent)
    {
    }

    // The value is stored before accept, so choice() already gives it when the dialog's acceptance
    // is handled.
    void choose(int value)
    {
        m_choice = value;
        accept();
    }
    std::optional<int> choice() const { return m_choice; }

private:
    std::optional<int> m_choice;
};

// Rethrows as soon as the task runs, so the action fails with exactly that exception; the
// co_return only makes this a coroutine and is never reached.
QCoro::Task<void> failWith(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}

QCoro::Task<void> succeed()
{
    co_return;
}

// Ends or fails when the promise behind the future is completed or failed, so the test decides
// when the action is over.
QCoro::Task<void> waitFor(PSharedFuture<void> future)
{
    co_await future;
}

// Gives the promise's value, or throws its failure.
QCoro::Task<QString> answerOf(PSharedFuture<QString> future)
{
    co_return co_await future;
}

} // namespace

class TestScreen : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // English for every test, since texts such as "Save 0" are expected in English.
        PLocalizationScope::setLocale(PLocale(u"en", u"US"));
        m_entries.clear();
        auto logger = std::make_shared<ParlivoLogger>(false);
        // Every line the container's logger writes lands in m_entries, which is cleared above for
        // each test.
        logger->addSink([this](const ParlivoLogger::Entry &entry) { m_entries.append(entry); });
        m_container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{loggerProvider.overrideWithValue(logger)});
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 400);
        // Owned by the window; some tests delete it themselves.
        m_page = new CounterPage(*m_container, m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // The window with its pages goes before the container the pages were built on.
        m_window.reset();
        m_container.reset();
        PLocalizationScope::clear();
    }

    void rendersOnceBuilt()
    {
        // Only the constructor's render so far.
        QCOMPARE(m_page->renders, 1);
        QCOMPARE(m_page->text(), QStringLiteral("Save 0"));
    }

    // Every screen on the window, also one on a dialog base without a container, follows the
    // language; the page keeps watching what it watched.
    void rendersOnLanguageChange()
    {
        auto *dialog = new WordDialog(m_window.get());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Cancel"));
        // Setting the locale renders each screen at once: the page's count is 2 without waiting,
        // and the dialog's title changes too.
        PLocalizationScope::setLocale(PLocale(u"de", u"DE"));
        QCOMPARE(m_page->text(), QStringLiteral("Speichern 0"));
        QCOMPARE(m_page->renders, 2);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Abbrechen"));
        // After the language render the page still watches the counter.
        m_container->notifier(counterProvider).increment();
        QTRY_COMPARE(m_page->text(), QStringLiteral("Speichern 1"));
    }

    void rendersWhenAWatchedProviderChanges()
    {
        // Both increments come in one turn; QTRY waits for the render, which shows the two
        // together.
        m_container->notifier(counterProvider).increment();
        m_container->notifier(counterProvider).increment();
        QTRY_COMPARE(m_page->text(), QStringLiteral("Save 2"));
        // Changes of one turn come as one render.
        QCOMPARE(m_page->renders, 2);
    }

    // A page hidden under another one renders nothing until it shows again, then once with what
    // it missed; a screen that keeps watching goes on rendering.
    void hiddenPageWaitsUntilShown_data()
    {
        QTest::addColumn<bool>("keepWatching");
        QTest::newRow("suspended while hidden") << false;
        QTest::newRow("keeps watching") << true;
    }

    void hiddenPageWaitsUntilShown()
    {
        QFETCH(bool, keepWatching);
        // A second page on the same window, hidden before the counter changes.
        auto *hidden = new CounterPage(*m_container, m_window.get(),
                                       keepWatching ? CounterPage::WhileHidden::keepWatching
                                                    : CounterPage::WhileHidden::suspend);
        hidden->hide();
        m_container->notifier(counterProvider).increment();
        m_container->notifier(counterProvider).increment();
        QTRY_COMPARE(m_page->text(), QStringLiteral("Save 2"));
        // Lets any render still queued run, so the counts checked below are final.
        QCoreApplication::processEvents();
        if (keepWatching) {
            QCOMPARE(hidden->text(), QStringLiteral("Save 2"));
            QCOMPARE(hidden->renders, 2);
            return;
        }
        // Suspended, it still has only its constructor's render and text.
        QCOMPARE(hidden->text(), QStringLiteral("Save 0"));
        QCOMPARE(hidden->renders, 1);

        hidden->show();
        // Shown again, it renders once with what it missed; processEvents then shows that no
        // second render follows.
        QTRY_COMPARE(hidden->text(), QStringLiteral("Save 2"));
        QCoreApplication::processEvents();
        QCOMPARE(hidden->renders, 2);
    }

    // A theme change (a new palette and style sheet, which tell every widget more than once as
    // they style it anew) renders a part that picks colours once, after the styling and before
    // it paints; a hidden part renders when it shows.
    void followsTheThemeOnceItIsStyled()
    {
        // One part shown and one hidden; after processEvents their render counts are taken as the
        // base.
        auto *shown = new ColourPart(m_window.get());
        auto *hidden = new ColourPart(m_window.get());
        shown->show();
        hidden->hide();
        QCoreApplication::processEvents();
        const int shownBefore = shown->renders;
        const int hiddenBefore = hidden->renders;
        // Puts back the default style sheet and palette however the test ends.
        const auto restore = qScopeGuard([] {
            qApp->setStyleSheet(QString());
            QApplication::setPalette(QPalette());
        });

        QPalette dark = QApplication::palette();
        dark.setColor(QPalette::Window, QColor(0x11, 0x22, 0x33));
        // A new palette and a new style sheet, each of which reaches every widget, yet the shown
        // part must render just once.
        QApplication::setPalette(dark);
        qApp->setStyleSheet(u"QLabel { padding: 2px; }"_s);
        // No render while the styling runs; it comes later in the event loop, and processEvents
        // then shows no second one.
        QCOMPARE(shown->renders, shownBefore);
        QTRY_COMPARE(shown->renders, shownBefore + 1);
        QCOMPARE(shown->text(), u"#112233"_s);
        QCoreApplication::processEvents();
        QCOMPARE(shown->renders, shownBefore + 1);
        // The hidden part has not rendered for the theme.
        QCOMPARE(hidden->renders, hiddenBefore);

        hidden->show();
        // Showing it renders at once, with the new colour.
        QCOMPARE(hidden->renders, hiddenBefore + 1);
        QCOMPARE(hidden->text(), u"#112233"_s);
    }

    void actionOutcome_data()
    {
        // failure picks the exception, reportContext the message expected at Error level in the
        // log, and toast the text expected on the window; an empty string means none.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reportContext");
        QTest::addColumn<QString>("toast");
        QTest::newRow("succeeds") << QString() << QString() << QString();
        // A PTimeoutException brings its own user text, which is shown instead of the fallback
        // passed to runAction.
        QTest::newRow("known failure: its user text")
            << QStringLiteral("time-out") << QString() << QStringLiteral("The request took too long. Please try again.");
        QTest::newRow("unknown failure: the fallback")
            << QStringLiteral("unknown") << QString() << QStringLiteral("Could not do it.");
        // The failure is logged at Error with reportContext as the message only when that context
        // is not empty.
        QTest::newRow("reported under its context")
            << QStringLiteral("unknown") << QStringLiteral("TestPage.act failed") << QStringLiteral("Could not do it.");
    }

    void actionOutcome()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reportContext);
        QFETCH(QString, toast);
        std::exception_ptr error;
        // When no failure is named, error stays null and the action succeeds.
        if (failure == QStringLiteral("time-out"))
            error = std::make_exception_ptr(PTimeoutException(QStringLiteral("slow"), 12000));
        else if (failure == QStringLiteral("unknown"))
            error = std::make_exception_ptr(std::runtime_error("boom"));
        const bool fails = error != nullptr;

        auto action = fails ? failWith(error) : succeed();
        // settle runs the task to its end; runAction itself does not throw here, so result.error
        // stays empty and the outcome is in result.value.
        const auto result = PTestWait::settle(
            m_page->runAction(std::move(action), QStringLiteral("Could not do it."), reportContext));
        QVERIFY(!result.error);
        QCOMPARE(result.value->succeeded(), !fails);
        QVERIFY(!result.value->screenGone);
        // The outcome reads as true just when the action succeeded and the screen is still there.
        QCOMPARE(bool(*result.value), !fails);

        // The toast is looked up from the window, not the page; no messenger counts as no toast.
        PToastMessenger *messenger = PToastMessenger::find(m_window.get());
        QCOMPARE(messenger && messenger->current() ? messenger->current()->text() : QString(), toast);
        const bool reported = std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const ParlivoLogger::Entry &entry) {
            return entry.level == ParlivoLogger::Level::Error && entry.message == reportContext;
        });
        QCOMPARE(reported, !reportContext.isEmpty());
    }

    void ownFailureText()
    {
        // A function instead of a fixed text: its text is shown even for a timeout, which has a
        // user text of its own.
        const auto text = [](const std::exception_ptr &) { return QStringLiteral("Own text."); };
        auto action = failWith(std::make_exception_ptr(PTimeoutException(QStringLiteral("slow"), 12000)));
        const auto result = PTestWait::settle(m_page->runAction(std::move(action), text, QString()));
        QVERIFY(!*result.value);
        QCOMPARE(PToastMessenger::find(m_window.get())->current()->text(), QStringLiteral("Own text."));
    }

    // A failure the page shows in place: handed back, no toast.
    void awaitedActionShowsNothing()
    {
        const auto error = std::make_exception_ptr(std::runtime_error("boom"));
        auto action = failWith(error);
        const auto result = PTestWait::settle(m_page->awaitAction(std::move(action)));
        QVERIFY(!result.error);
        // awaitAction hands back the very exception it caught, and no messenger is made on the
        // window.
        QCOMPARE(result.value->failure, error);
        QVERIFY(!result.value->screenGone);
        QVERIFY(!PToastMessenger::find(m_window.get()));
    }

    // The page goes while its action runs: the failure is still reported, nothing is shown and the
    // caller learns that the page is gone.
    void pageDestroyedWhileTheActionRuns_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("then fails") << true;
        QTest::newRow("then succeeds") << false;
    }

    void pageDestroyedWhileTheActionRuns()
    {
        QFETCH(bool, fails);
        PPromise<void> answer;
        // The action waits on the promise, so the page can be deleted before it ends.
        auto action = waitFor(answer.future());
        int textsAsked = 0;
        const auto text = [&textsAsked](const std::exception_ptr &) {
            ++textsAsked;
            return QStringLiteral("Could not do it.");
        };
        auto run = m_page->runAction(std::move(action), text, QStringLiteral("TestPage.act failed"));
        QPointer<CounterPage> page(m_page);
        // Deleted while the action waits; the QPointer confirms it is gone.
        delete m_page;
        QVERIFY(!page);
        if (fails)
            answer.fail(std::make_exception_ptr(std::runtime_error("boom")));
        else
            answer.complete();
        const auto result = PTestWait::settle(std::move(run));
        QVERIFY(!result.error);
        // Success or failure is still told, with screenGone set and the outcome false either way;
        // the text function is never asked and no toast is shown.
        QCOMPARE(result.value->succeeded(), !fails);
        QVERIFY(result.value->screenGone);
        QVERIFY(!*result.value);
        QCOMPARE(textsAsked, 0);
        PToastMessenger *messenger = PToastMessenger::find(m_window.get());
        QVERIFY(!messenger || !messenger->current());
        const bool reported = std::any_of(m_entries.cbegin(), m_entries.cend(), [](const ParlivoLogger::Entry &entry) {
            return entry.message == QStringLiteral("TestPage.act failed");
        });
        // A failure is still logged under its context; a success logs nothing.
        QCOMPARE(reported, fails);
    }

    // An action that gives a value: the value when it succeeds, none with its failure shown when it
    // fails, and the value or the failure (reported, not shown) when the page went while it ran.
    void valueOfAnAction_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("pageGoes");
        QTest::newRow("succeeds") << false << false;
        QTest::newRow("fails") << true << false;
        QTest::newRow("page gone, then succeeds") << false << true;
        QTest::newRow("page gone, then fails") << true << true;
    }

    void valueOfAnAction()
    {
        QFETCH(bool, fails);
        QFETCH(bool, pageGoes);
        PPromise<QString> answer;
        auto run = m_page->runAction(answerOf(answer.future()), QStringLiteral("Could not do it."),
                                     QStringLiteral("TestPage.answer failed"));
        // Deleting the page before the promise settles gives screenGone.
        if (pageGoes)
            delete m_page;
        if (fails)
            answer.fail(std::make_exception_ptr(std::runtime_error("boom")));
        else
            answer.complete(QStringLiteral("forty-two"));
        const auto result = PTestWait::settle(std::move(run));
        QVERIFY(!result.error);
        const PScreenActionValue<QString> &outcome = *result.value;
        QCOMPARE(outcome.succeeded(), !fails);
        QCOMPARE(outcome.screenGone, pageGoes);
        QCOMPARE(bool(outcome), !fails && !pageGoes);
        // The value comes through even when the page went; a failure gives no value.
        QCOMPARE(outcome.value, fails ? std::nullopt : std::optional<QString>(QStringLiteral("forty-two")));
        QCOMPARE(bool(outcome.failure), fails);

        PToastMessenger *messenger = PToastMessenger::find(m_window.get());
        const QString shown = messenger && messenger->current() ? messenger->current()->text() : QString();
        // Only a failure on a page that is still there shows the fallback toast; a failure after
        // the page went is only logged.
        QCOMPARE(shown, fails && !pageGoes ? QStringLiteral("Could not do it.") : QString());
        const bool reported = std::any_of(m_entries.cbegin(), m_entries.cend(), [](const ParlivoLogger::Entry &entry) {
            return entry.message == QStringLiteral("TestPage.answer failed");
        });
        QCOMPARE(reported, fails);
    }

    // The same for code that is not a screen, with a screen that counts as gone once hidden.
    void actionForAScreenThatMustBeShown()
    {
        PPromise<QString> answer;
        // Takes the widget as a QPointer together with a container, for callers that are not a
        // screen; here the page is hidden, not deleted, before the action fails.
        auto run = PScreenAction::runWhileShown(QPointer<QWidget>(m_page), *m_container, answerOf(answer.future()),
                                                PScreenAction::fixed(QStringLiteral("Own text.")), QString());
        m_page->hide();
        answer.fail(std::make_exception_ptr(std::runtime_error("boom")));
        const auto result = PTestWait::settle(std::move(run));
        // Hidden counts as gone: no toast despite the failure and the fixed text.
        QVERIFY(result.value->screenGone);
        QVERIFY(!result.value->succeeded());
        QVERIFY(!result.value->value);
        PToastMessenger *messenger = PToastMessenger::find(m_window.get());
        QVERIFY(!messenger || !messenger->current());
    }

    // A dialog over the page: its answer once accepted; nothing once the page went with it.
    void askGivesTheDialogsAnswer()
    {
        // Parented to the page; ask gives a task that ends with what the member function returns
        // once the dialog is accepted.
        auto *dialog = new ChoiceDialog(m_page);
        auto accepted = m_page->ask(dialog, &ChoiceDialog::choice);
        // choose stores 7 and then accepts, so the answer is 7.
        dialog->choose(7);
        const auto answered = PTestWait::settle(std::move(accepted));
        QCOMPARE(*answered.value, std::optional<int>(7));

        auto gone = m_page->ask(new ChoiceDialog(m_page), &ChoiceDialog::choice);
        // Deleting the page also deletes the dialog parented to it, so the task ends with no
        // answer.
        delete m_page;
        const auto unanswered = PTestWait::settle(std::move(gone));
        QCOMPARE(*unanswered.value, std::nullopt);
    }

private:
    // Declared first, so when the test object is destroyed the window goes before the container.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    CounterPage *m_page = nullptr;
    QList<ParlivoLogger::Entry> m_entries;
};

P_TEST_MAIN(TestScreen)
#include "test_screen.moc"
