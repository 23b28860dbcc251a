#include "app/features/insights/domain/ai_insights_providers.h"
#include "app/features/insights/insights_test_support.h"
#include "app/features/insights/ui/ai_insights_page.h"
#include "app/features/insights/ui/insights_texts.h"
#include "app/features/insights/ui/summary_detail_page.h"
#include "app/features/insights/ui/summary_detail_view.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization.h"
#include "app/ui/locale/localization_scope.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/message_toast.h"

#include "support/build_paths.h"
#include "support/recording_navigation.h"
#include "support/test_backend.h"
#include "support/test_container.h"
#include "support/layout_check.h"
#include "support/keyboard_walk.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>
#include <QTextLayout>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PInsightsTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

QStringList cardIds(const AIInsightsPage &page)
{
    QStringList ids;
    for (const SummaryListCard *card : page.summaryCards())
        ids << card->summary().id();
    return ids;
}

// Where a line of `label` begins inside one of `dates` (the dates as they read with plain spaces, in
// the order the text holds them); empty when every line begins between them. The lines are laid out
// as the label paints them (its font, its text rectangle's width, word wrap), and again at every
// narrower width down to that of its widest date.
QString dateBreak(const QLabel *label, const QStringList &dates)
{
    if (!label)
        return u"no label"_s;
    const QString text = label->text();
    QString plain = text;
    plain.replace(QChar(QChar::Nbsp), u' ');
    QList<std::pair<qsizetype, qsizetype>> spans;
    qsizetype from = 0;
    const QFontMetricsF metrics(label->font());
    qreal narrowest = 0;
    for (const QString &date : dates) {
        const qsizetype at = plain.indexOf(date, from);
        if (at < 0)
            return u"\"%1\" does not show \"%2\""_s.arg(text, date);
        spans.append({at, at + date.size()});
        narrowest = std::max(narrowest, metrics.horizontalAdvance(text.mid(at, date.size())));
        from = at + date.size();
    }
    const qreal painted = PLayoutCheck::labelTextRect(label).width();
    for (qreal width = painted; width >= narrowest; width -= 1) {
        QTextLayout layout(text, label->font());
        QTextOption option(label->alignment());
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const int start = line.textStart();
            for (const auto &[begin, end] : spans) {
                if (start > begin && start < end)
                    return u"at %1 px (%2 painted) a line begins with \"%3\" inside \"%4\""_s.arg(width)
                        .arg(painted)
                        .arg(text.mid(start, end - start), plain.mid(begin, end - begin));
            }
        }
        layout.endLayout();
    }
    return {};
}

QStringList selectedIds(const AIInsightsPage &page)
{
    QStringList ids;
    for (const SummaryListCard *card : page.summaryCards()) {
        if (card->isSelected())
            ids << card->summary().id();
    }
    return ids;
}

} // namespace

// The insights page and the summary detail page offscreen against the fake backend.
class TestAIInsightsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_backend.emplace(m_log.logger); }

    void init()
    {
        m_backend->reset();
        m_log.clear();
    }

    void cleanup()
    {
        m_window.reset();
        m_container.reset();
        m_navigation.calls.clear();
        // The layout rows switch the language: English again for the next test, whether the row
        // passed or stopped at a failed check.
        PLocalizationScope::setLocale(PLocale::fromTag(u"en-US"_s));
    }

    void cleanupTestCase()
    {
        cleanup();
        m_backend->signOut();
        m_backend.reset();
    }

    void wideWindowSelectsTheFirstSummary()
    {
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        AIInsightsPage *page = showInsights(960, std::nullopt);
        QTRY_COMPARE(cardIds(*page), ids);
        QCOMPARE(selectedIds(*page), QStringList{ids.first()});
        QVERIFY(!page->findChild<PBrandedAppBar *>()->isVisible());
        auto *view = page->findChild<SummaryDetailView *>();
        QVERIFY(view);
        QCOMPARE(view->summary().id(), ids.first());
        QVERIFY(view->findChild<QToolButton *>(u"summaryDelete"_s));

        // Another card: the location changes in place, and the page selects what the route says.
        page->summaryCards().at(1)->clicked();
        QCOMPARE(m_navigation.calls, QStringList{u"go:/insights/"_s + ids.at(1)});
        page->setRouteState(routeState(ids.at(1)));
        QCOMPARE(selectedIds(*page), QStringList{ids.at(1)});
        QTRY_COMPARE(page->findChild<SummaryDetailView *>()->summary().id(), ids.at(1));
    }

    void narrowWindowListsAndPushes()
    {
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        AIInsightsPage *page = showInsights(959, std::nullopt);
        QTRY_COMPARE(cardIds(*page), ids);
        QVERIFY(selectedIds(*page).isEmpty());
        QVERIFY(page->findChild<PBrandedAppBar *>()->isVisible());
        QVERIFY(!page->findChild<SummaryDetailView *>());
        page->summaryCards().first()->clicked();
        QCOMPARE(m_navigation.calls, QStringList{u"push:/insights/"_s + ids.first()});
    }

    // A screen reader finds each summary card as a button named by what it shows (the period
    // first), reached by the keyboard and opened by its press action.
    void screenReaderFindsAndOpensTheCards()
    {
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        AIInsightsPage *page = showInsights(959, std::nullopt);
        QTRY_COMPARE(cardIds(*page), ids);
        SummaryListCard *card = page->summaryCards().at(1);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(card);
        QCOMPARE(button->role(), QAccessible::Button);
        // Spoken as shown, its no-break spaces read as spaces.
        const QString period = card->findChild<QLabel *>(u"insightsSummaryCardPeriod"_s)->text().simplified();
        QVERIFY(!period.isEmpty());
        QVERIFY2(button->text(QAccessible::Name).startsWith(period + u", "_s), qPrintable(button->text(QAccessible::Name)));
        QVERIFY(button->state().focusable);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_navigation.calls, QStringList{u"push:/insights/"_s + ids.at(1)});
    }

    void anIdTheListDoesNotHoldIsLoadedByItself()
    {
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        // An earlier running week: found by id, never listed.
        const QStringList older = insertSummaries({summaryRow(m_restaurantId, u"current_weekly"_s, runningWeekStart.addDays(-14))});
        AIInsightsPage *page = showInsights(1280, older.first());
        QTRY_COMPARE(cardIds(*page), ids);
        QVERIFY(selectedIds(*page).isEmpty());
        QTRY_VERIFY(page->findChild<SummaryDetailView *>());
        QCOMPARE(page->findChild<SummaryDetailView *>()->summary().id(), older.first());

        page->setRouteState(routeState(u"00000000-0000-4000-8000-000000000000"_s));
        QTRY_VERIFY(page->findChild<QWidget *>(u"insightsNotFound"_s));
        QVERIFY(!page->findChild<SummaryDetailView *>());
    }

    void analysingTheCurrentWeek_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("generated, one failed") << QJsonObject{{u"generatedCount"_s, 2}, {u"failedCount"_s, 1}}
                                               << u"success"_s << u"The current week was analyzed."_s;
        QTest::newRow("only a failure") << QJsonObject{{u"generatedCount"_s, 0}, {u"failedCount"_s, 1}} << u"error"_s
                                        << u"The current week could not be analyzed right now."_s;
        QTest::newRow("up to date")
            << QJsonObject{{u"results"_s, QJsonArray{QJsonObject{{u"reason"_s, u"already_generated"_s}}}}} << u"success"_s
            << u"The current week is already up to date."_s;
        QTest::newRow("no feedback")
            << QJsonObject{{u"results"_s, QJsonArray{QJsonObject{{u"reason"_s, u"no_feedback_in_period"_s}}}}}
            << u"error"_s << u"There is not enough feedback in the current week yet."_s;
    }
    void analysingTheCurrentWeek()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QVERIFY(!seedOwner().isEmpty());
        AIInsightsPage *page = showInsights(1280, std::nullopt);
        auto *button = page->findChild<QPushButton *>(u"insightsGenerateButton"_s);
        QTRY_VERIFY(button->isVisibleTo(page));
        QCOMPARE(button->text(), u"Analyze current week"_s);
        QTRY_VERIFY(page->findChild<QLabel *>(u"insightsAnalysisPeriod"_s)->isVisibleTo(page));
        QVERIFY(page->findChild<QLabel *>(u"insightsAnalysisPeriod"_s)->text().startsWith(u"Analysis period: Mon,\u00A014\u00A0Dec\u00A02026,\u00A009:00\u00A0- "_s));

        PScriptedReply reply = PScriptedReply::json(200, QJsonDocument(answer).toJson(QJsonDocument::Compact));
        reply.headerDelayMs = 150;
        m_backend->fake().scriptFunction(u"summary-generate-weekly-trigger"_s, reply);
        button->click();
        QTRY_COMPARE(button->text(), u"Analyzing..."_s);
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE(kind == u"success"_s ? m_container->toasts().successes() : m_container->toasts().errors(),
                     QStringList{text});
        QTRY_VERIFY(button->isEnabled());
    }

    // Analysing keeps the page as it was: the title and the "Next summary" box stay in line with the
    // list, and the keyboard focus stays on the page, on the button while it is shown and on the
    // first control after it once it hides; never on the window's controls before the page.
    void analysingKeepsTheHeaderInPlaceAndTheFocusOnThePage()
    {
        QVERIFY(!seedOwner().isEmpty());
        QPushButton *sidebar = nullptr;
        auto *page = showBesideASidebar(sidebar);
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        auto *button = page->findChild<QPushButton *>(u"insightsGenerateButton"_s);
        QTRY_VERIFY(button->isVisibleTo(page));
        QTRY_COMPARE(page->summaryCards().size(), 3);
        const auto *title = page->findChild<QLabel *>(u"insightsTitle"_s);
        const auto *banner = page->findChild<QWidget *>(u"insightsNextSummaryBanner"_s);
        QTRY_VERIFY(banner->isVisibleTo(page));
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));
        const auto at = [page](const QWidget *widget) { return widget->mapTo(page, QPoint(0, 0)); };
        const QPoint titleAt = at(title);
        const QPoint bannerAt = at(banner);
        QCOMPARE(bannerAt.x(), at(page->summaryCards().first()).x());

        // The week is up to date once the analysis has run: the button hides.
        PScriptedReply reply = PScriptedReply::json(200, QJsonDocument(QJsonObject{{u"generatedCount"_s, 1}}).toJson());
        reply.headerDelayMs = 150;
        m_backend->fake().scriptFunction(u"summary-generate-weekly-trigger"_s, reply);
        QJsonObject current = summaryRow(m_restaurantId, u"current_weekly"_s, runningWeekStart);
        current.insert(u"feedback_count"_s, 0);
        QCOMPARE(insertSummaries({current}).size(), 1);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY(!button->isEnabled());
        QVERIFY2(page->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == page,
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : u"none"_s));
        QTRY_COMPARE(m_container->toasts().successes(), QStringList{u"The current week was analyzed."_s});
        QTRY_VERIFY(!button->isVisibleTo(page));
        QTRY_COMPARE(page->summaryCards().size(), 4);

        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused != sidebar);
        QVERIFY2(focused && page->isAncestorOf(focused), qPrintable(focused ? focused->objectName() : u"none"_s));
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));
        QCOMPARE(at(title), titleAt);
        QCOMPARE(at(banner), bannerAt);
    }

    void theButtonHidesWhileTheWeekIsUpToDate()
    {
        QVERIFY(!seedOwner().isEmpty());
        QJsonObject current = summaryRow(m_restaurantId, u"current_weekly"_s, runningWeekStart);
        current.insert(u"feedback_count"_s, 0);
        QCOMPARE(insertSummaries({current}).size(), 1);
        AIInsightsPage *page = showInsights(1280, std::nullopt);
        QTRY_COMPARE(page->summaryCards().size(), 4);
        QTRY_VERIFY(!page->findChild<QWidget *>(u"insightsGenerateButton"_s)->isVisibleTo(page));
        // The banner tells when the next summary comes, in the schedule's zone (UTC without one).
        QTRY_COMPARE(page->findChild<QLabel *>(u"insightsNextSummaryHint"_s)->text(),
                     u"The next summary is planned for Mon,\u00A021\u00A0Dec\u00A02026 • 09:00."_s);
    }

    void deletingFromThePane()
    {
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        AIInsightsPage *page = showInsights(1280, std::nullopt);
        QTRY_VERIFY(page->findChild<SummaryDetailView *>());

        // Cancel deletes nothing.
        page->findChild<QToolButton *>(u"summaryDelete"_s)->click();
        PConfirmDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page->findChild<PConfirmDialog *>()));
        dialog->cancelButton()->click();
        QTest::qWait(50); // a fixed wait: nothing is deleted in it
        QVERIFY(m_container->toasts().successes().isEmpty());

        page->findChild<QToolButton *>(u"summaryDelete"_s)->click();
        QTRY_VERIFY((dialog = page->findChild<PConfirmDialog *>()));
        dialog->confirmButton()->click();
        QTRY_COMPARE(m_container->toasts().successes(), QStringList{u"Summary deleted"_s});
        QCOMPARE(m_navigation.calls, QStringList{u"go:/insights"_s});
        QTRY_COMPARE(cardIds(*page), ids.mid(1));
        QCOMPARE(m_container->read(aiSummariesRevisionProvider), quint64(1));

        // Deleted elsewhere meanwhile: the failure is told, the location stays.
        m_navigation.calls.clear();
        QVERIFY(m_backend->fake().deleteRow(u"ai_summaries"_s, ids.at(1)));
        page->findChild<QToolButton *>(u"summaryDelete"_s)->click();
        QTRY_VERIFY((dialog = page->findChild<PConfirmDialog *>()));
        dialog->confirmButton()->click();
        QTRY_COMPARE(m_container->toasts().errors(), QStringList{u"Could not delete summary"_s});
        QVERIFY(m_navigation.calls.isEmpty());
        QCOMPARE(m_container->read(aiSummariesRevisionProvider), quint64(1));
    }

    // Deleting the shown summary from the keyboard: the pane and the list are made anew without
    // it, and the keyboard focus stays on the page, never on the window's controls before it (a
    // sidebar entry that Space would then open).
    void deletingFromThePaneKeepsTheFocusOnThePage()
    {
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        QPushButton *sidebar = nullptr;
        auto *page = showBesideASidebar(sidebar);
        const QSignalSpy sidebarClicks(sidebar, &QPushButton::clicked);
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        QToolButton *remove = nullptr;
        QTRY_VERIFY((remove = page->findChild<QToolButton *>(u"summaryDelete"_s)) && remove->isVisible());
        remove->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Space);
        PConfirmDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page->findChild<PConfirmDialog *>()) && dialog->isVisible());
        // The deletion waits until the window is active again, as a window manager makes it once
        // the dialog has closed, with the focus back on the delete button.
        m_backend->fake().intercept("DELETE", u"/rest/v1/ai_summaries"_s, [this](const PRecordedRequest &request) {
            PScriptedReply reply = m_backend->fake().answer(request);
            reply.holdUntilReleased = true;
            return std::optional<PScriptedReply>(reply);
        });
        dialog->confirmButton()->click();
        QTRY_COMPARE(m_backend->fake().server().heldReplies(), 1);
        m_backend->fake().clearIntercepts();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_COMPARE(QApplication::focusWidget(), remove);
        m_backend->fake().server().releaseHeld();
        QTRY_COMPARE(m_container->toasts().successes(), QStringList{u"Summary deleted"_s});
        QTRY_COMPARE(cardIds(*page), ids.mid(1));
        QTRY_VERIFY(page->findChild<SummaryDetailView *>() && page->findChild<SummaryDetailView *>()->summary().id() == ids.at(1));
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));

        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused && (focused == page || page->isAncestorOf(focused)),
                 qPrintable(focused ? QString::fromLatin1(focused->metaObject()->className()) + u' ' + focused->objectName() : u"none"_s));
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Space);
        QTest::qWait(50); // a fixed wait: the sidebar's entry is not pressed in it
        QCOMPARE(sidebarClicks.count(), 0);
    }

    // After a delete from the pane the keyboard is on what now stands in the deleted summary's
    // place (the next card, else the one before), named for a screen reader, and the pane shows
    // that summary; the keyboard is never on a nameless pane on the way.
    void deletingFocusesTheSummaryInItsPlace_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("place");
        QTest::newRow("the first: the next") << 0 << 1;
        QTest::newRow("one in the middle: the next") << 1 << 2;
        QTest::newRow("the last: the one before") << 2 << 1;
    }
    void deletingFocusesTheSummaryInItsPlace()
    {
        QFETCH(int, deleted);
        QFETCH(int, place);
        const QStringList ids = seedOwner();
        QCOMPARE(ids.size(), 3);
        QPushButton *sidebar = nullptr;
        auto *page = showBesideASidebar(sidebar);
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_COMPARE(cardIds(*page), ids);
        if (deleted > 0)
            page->setRouteState(routeState(ids.at(deleted)));
        QToolButton *remove = nullptr;
        QTRY_VERIFY((remove = page->findChild<QToolButton *>(u"summaryDelete"_s)) && remove->isVisible()
                    && page->findChild<SummaryDetailView *>()->summary().id() == ids.at(deleted));
        remove->setFocus(Qt::TabFocusReason);

        QStringList unnamed;
        const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this, [this, &unnamed](QWidget *, QWidget *now) {
            if (now && now->window() == m_window.get())
                unnamed.append(PKeyboardWalk::focusProblem(m_window.get()));
        });
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Space);
        PConfirmDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = page->findChild<PConfirmDialog *>()) && dialog->isVisible());
        dialog->confirmButton()->click();
        m_window->activateWindow();
        QTRY_COMPARE(m_container->toasts().successes(), QStringList{u"Summary deleted"_s});
        // As the router answers "/insights": the link names no summary.
        QCOMPARE(m_navigation.calls.last(), u"go:/insights"_s);
        PRouteState list;
        list.uri = QUrl(u"/insights"_s);
        list.path = list.uri.path();
        page->setRouteState(list);
        QStringList left = ids;
        left.removeAt(deleted);
        QTRY_COMPARE(cardIds(*page), left);
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));

        auto *focused = qobject_cast<SummaryListCard *>(QApplication::focusWidget());
        QVERIFY2(focused, qPrintable(PKeyboardWalk::spokenFocus(m_window.get())));
        QCOMPARE(focused->summary().id(), ids.at(place));
        QVERIFY(PKeyboardWalk::focusProblem(m_window.get()).isEmpty());
        QTRY_COMPARE(page->findChild<SummaryDetailView *>()->summary().id(), ids.at(place));
        QCOMPARE(selectedIds(*page), QStringList{ids.at(place)});
        unnamed.removeAll(QString());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
    }

    // The list made anew (a summary went elsewhere, or on the summary's own page) keeps the keyboard
    // on the card of its summary, else on the card now in that one's place.
    void aListMadeAnewKeepsTheKeyboardInPlace_data()
    {
        QTest::addColumn<int>("gone");
        QTest::addColumn<int>("expected");
        QTest::newRow("another summary went") << 0 << 1;
        QTest::newRow("the summary it was on went") << 1 << 2;
    }
    void aListMadeAnewKeepsTheKeyboardInPlace()
    {
        QFETCH(int, gone);
        QFETCH(int, expected);
        const QStringList ids = seedOwner();
        QCOMPARE(ids.size(), 3);
        AIInsightsPage *page = showInsights(800, std::nullopt);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_COMPARE(cardIds(*page), ids);
        page->summaryCards().at(1)->setFocus(Qt::TabFocusReason);
        QVERIFY(m_backend->fake().deleteRow(u"ai_summaries"_s, ids.at(gone)));
        m_container->invalidate(aiInsightsNotifierProvider);
        QStringList left = ids;
        left.removeAt(gone);
        QTRY_COMPARE(cardIds(*page), left);
        auto *focused = qobject_cast<SummaryListCard *>(QApplication::focusWidget());
        QVERIFY2(focused, qPrintable(PKeyboardWalk::spokenFocus(m_window.get())));
        QCOMPARE(focused->summary().id(), ids.at(expected));
        QVERIFY(page->summaryCards().contains(focused));
    }

    void detailPageShowsDeleteOnlyForASummary()
    {
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        m_window = std::make_unique<QWidget>();
        makeContainer();
        auto *page = new SummaryDetailPage(*m_container, m_navigation, ids.first(), m_window.get());
        showWindow(page, 400);
        QTRY_VERIFY(page->findChild<SummaryDetailView *>());
        QVERIFY(page->findChild<QToolButton *>(u"summaryDetailDelete"_s)->isVisibleTo(page));

        page->setRouteState(routeState(u"00000000-0000-4000-8000-000000000000"_s));
        QTRY_VERIFY(page->findChild<QWidget *>(u"insightsNotFound"_s));
        QVERIFY(!page->findChild<QToolButton *>(u"summaryDetailDelete"_s)->isVisibleTo(page));
    }

    // The page as a person sees it: wide and narrow, light and dark, English and German, written to
    // <build>/screenshots/insights/ for the eye; its header fits the window whole in each.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        for (int width : {1280, 400})
            for (bool dark : {false, true})
                for (const QString &language : {u"en-US"_s, u"de-DE"_s})
                    QTest::newRow(qPrintable(u"%1-%2-%3"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s, language)))
                        << width << dark << language;
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        QJsonObject rich = summaryRow(m_restaurantId, u"current_weekly"_s, runningWeekStart);
        rich.insert(u"summary_text"_s, u"```json\n{\"summary_text\": \"Guests loved the new autumn menu and the "
                                       u"friendly service. Waiting times on Friday evenings were the main complaint, "
                                       u"and two guests found the terrace too cold.\"}\n```"_s);
        rich.insert(u"avg_rating"_s, 4.4);
        rich.insert(u"feedback_count"_s, 37);
        rich.insert(u"topics"_s, QJsonArray{QJsonObject{{u"label"_s, u"Pasta"_s}, {u"mention_count"_s, 12}, {u"polarity"_s, u"positive"_s}},
                                           QJsonObject{{u"label"_s, u"Waiting time"_s}, {u"mention_count"_s, 7}, {u"polarity"_s, u"negative"_s}},
                                           QJsonObject{{u"label"_s, u"Terrace"_s}, {u"mention_count"_s, 3}, {u"polarity"_s, u"mixed"_s}}});
        rich.insert(u"highlights"_s, QJsonArray{QJsonObject{{u"summary"_s, u"Long waits on Friday evenings."_s}, {u"severity"_s, u"high"_s}, {u"category"_s, u"service"_s}},
                                               QJsonObject{{u"summary"_s, u"The terrace feels cold after sunset."_s}, {u"category"_s, u"atmosphere"_s}},
                                               QJsonObject{{u"summary"_s, u"Guests praise the homemade pasta."_s}, {u"type"_s, u"opportunity"_s}, {u"severity"_s, u"low"_s}, {u"category"_s, u"food"_s}}});
        QCOMPARE(insertSummaries({rich}).size(), 1);

        PDesign design;
        design.initialize(m_log.logger);
        design.apply(dark);
        PLocalizationScope::setLocale(PLocale::fromTag(language));
        AIInsightsPage *page = showInsights(width, std::nullopt);
        QTRY_COMPARE(page->summaryCards().size(), 4);
        if (width >= 960)
            QTRY_VERIFY(page->findChild<SummaryDetailView *>());
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));
        // The header fits the window it was given, whole: the window is not widened, and the button
        // and the analysis period get the height they ask for (in German the page once held a 400 px
        // window at 500 px and cut the button's text in half).
        QCOMPARE(m_window->width(), width);
        auto *generate = page->findChild<QPushButton *>(u"insightsGenerateButton"_s);
        QVERIFY(generate && generate->isVisible());
        QVERIFY2(generate->height() >= generate->sizeHint().height(), qPrintable(u"%1 < %2"_s.arg(generate->height()).arg(generate->sizeHint().height())));
        auto *period = page->findChild<QLabel *>(u"insightsAnalysisPeriod"_s);
        QVERIFY(period && period->isVisible());
        QVERIFY(period->height() >= period->heightForWidth(period->width()));
        QDir().mkpath(PBuildPaths::buildDirectory() + u"/screenshots/insights"_s);
        const QString name = u"%1-%2-%3"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s, language);
        QVERIFY(m_window->grab().save(PBuildPaths::buildDirectory() + u"/screenshots/insights/list-"_s + name + u".png"_s));
        P_VERIFY_LAYOUT(m_window.get());
        if (width < 960) {
            auto *detail = new SummaryDetailPage(*m_container, m_navigation, page->summaryCards().first()->summary().id());
            m_window->layout()->addWidget(detail);
            page->hide();
            QTRY_VERIFY(detail->findChild<SummaryDetailView *>());
            QTRY_VERIFY(PTestWindow::settled(m_window.get()));
            QVERIFY(m_window->grab().save(PBuildPaths::buildDirectory() + u"/screenshots/insights/detail-"_s + name + u".png"_s));
            P_VERIFY_LAYOUT(m_window.get());
        }
        design.apply(false);
    }

    // The list's cards show their summary in whole lines, however the lines fall: wide and narrow,
    // English and German, and again after the owner had the current week analysed. A line with a
    // letter another font draws is taller than the font's line spacing; the card's text is as high
    // as the lines it paints, and a cut falls between lines, the last ending in "…".
    void summaryCardsShowWholeLines_data()
    {
        PLayoutCheck::addWidthAndLanguageRows();
    }
    void summaryCardsShowWholeLines()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        const QStringList texts{
            u"10 guests left feedback with an average rating of 3.50 out of 5. Most praised: service. Most criticised: service."_s,
            u"20 guests left feedback with an average rating of 2.95 out of 5. Most praised: food (\u0916\u093E\u0928\u093E). "
            u"Most criticised: service (\u0938\u0947\u0935\u093E), the wait and the noise on the terrace."_s,
            u"Guests praise the terrace and the risotto; several waited long for the bill. "_s.repeated(6)};
        for (int i = 0; i < ids.size(); ++i)
            QVERIFY(m_backend->fake().updateRow(u"ai_summaries"_s, ids.at(i), {{u"summary_text"_s, texts.at(i)}}));
        PDesign design;
        design.initialize(m_log.logger);
        design.apply(false);
        PLocalizationScope::setLocale(PLocale::fromTag(language));
        AIInsightsPage *page = showInsights(width, std::nullopt);
        QTRY_COMPARE(page->summaryCards().size(), 3);
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));
        const auto checkCards = [&] {
            for (const SummaryListCard *card : page->summaryCards()) {
                const auto *text = visibleChild<PElidedLabel>(card, u"insightsSummaryCardText"_s);
                QVERIFY(text);
                const QStringList lines = text->text().split(u'\n');
                QVERIFY(lines.size() <= 4);
                if (text->isElided())
                    QVERIFY2(lines.last().endsWith(QString(QChar(0x2026)) + QChar(0x2069)), qPrintable(lines.last()));
            }
            P_VERIFY_LAYOUT(m_window.get());
        };
        checkCards();
        if (QTest::currentTestFailed())
            return;

        // The owner has the current week analysed: the list comes again with a new card on top.
        PScriptedReply reply = PScriptedReply::json(200, QJsonDocument(QJsonObject{{u"generatedCount"_s, 1}}).toJson());
        m_backend->fake().scriptFunction(u"summary-generate-weekly-trigger"_s, reply);
        QJsonObject current = summaryRow(m_restaurantId, u"current_weekly"_s, runningWeekStart);
        current.insert(u"summary_text"_s, texts.at(1));
        QCOMPARE(insertSummaries({current}).size(), 1);
        auto *button = page->findChild<QPushButton *>(u"insightsGenerateButton"_s);
        QTRY_VERIFY(button->isVisibleTo(page) && button->isEnabled());
        button->click();
        QTRY_COMPARE(page->summaryCards().size(), 4);
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));
        checkCards();
    }

    // The analysis period and the summaries' periods break between their two dates, never inside
    // one, and the next summary's date stays whole in its hint: as each label paints its lines on
    // the page (header, list cards, the detail pane or page), wide and narrow, English and German,
    // and at every narrower width down to its widest date's. The dates keep their fixed patterns.
    void datesStayWholeWhereLinesBreak_data()
    {
        PLayoutCheck::addWidthAndLanguageRows();
    }
    void datesStayWholeWhereLinesBreak()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        const QStringList ids = seedOwner();
        QVERIFY(!ids.isEmpty());
        PLocalizationScope::setLocale(PLocale::fromTag(language));
        AIInsightsPage *page = showInsights(width, std::nullopt);
        QTRY_COMPARE(page->summaryCards().size(), 3);
        auto *analysis = page->findChild<QLabel *>(u"insightsAnalysisPeriod"_s);
        QTRY_VERIFY(analysis->isVisibleTo(page));
        if (width >= 960)
            QTRY_VERIFY(page->findChild<SummaryDetailView *>());
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));
        const QLocale locale = PLocalization::of(page).locale().toQLocale();
        const AsyncValue<CurrentWeeklySummaryStatus> status = m_container->read(currentWeeklySummaryStatusProvider);
        QVERIFY(status.hasValue() && status.value()->period);
        const WeeklySummaryPeriod week = *status.value()->period;
        const QString moment = u"ddd, d MMM yyyy, HH:mm"_s;
        QCOMPARE(dateBreak(analysis, {locale.toString(week.start, moment), locale.toString(week.end, moment)}), QString());
        // The schedule's next send after Wednesday noon: Monday 21 December.
        QCOMPARE(dateBreak(page->findChild<QLabel *>(u"insightsNextSummaryHint"_s), {locale.toString(QDate(2026, 12, 21), u"ddd, d MMM yyyy"_s)}),
                 QString());

        const auto summaryDates = [&](const AISummaryModel &summary) {
            return QStringList{locale.toString(summary.periodStart(), u"d MMM yyyy"_s), locale.toString(summary.periodEnd(), u"d MMM yyyy"_s)};
        };
        for (const SummaryListCard *card : page->summaryCards())
            QCOMPARE(dateBreak(card->findChild<QLabel *>(u"insightsSummaryCardPeriod"_s), summaryDates(card->summary())), QString());
        if (width < 960) {
            auto *detail = new SummaryDetailPage(*m_container, m_navigation, ids.first());
            m_window->layout()->addWidget(detail);
            page->hide();
        }
        SummaryDetailView *view = nullptr;
        QTRY_VERIFY((view = visibleChild<SummaryDetailView>(m_window.get())));
        QTRY_VERIFY(PTestWindow::settled(m_window.get()));
        QCOMPARE(dateBreak(view->findChild<QLabel *>(u"summaryDetailTitle"_s), summaryDates(view->summary())), QString());
    }

    void locationsAndLabels()
    {
        QCOMPARE(PInsightsTexts::insightsLocation(u"a/b c"_s), u"/insights/a%2Fb%20c"_s);
        QCOMPARE(PInsightsTexts::insightsLocation(u""_s), u"/insights"_s);
        QCOMPARE(PInsightsTexts::insightsLocation(), u"/insights"_s);
        QWidget context;
        QCOMPARE(PInsightsTexts::averageRating(&context, 4.16), u"4.2 avg"_s);
        QCOMPARE(PInsightsTexts::severityLabel(&context, u"critical"_s), u"Medium"_s);
        QCOMPARE(PInsightsTexts::categoryLabel(&context, u"terrace"_s), u"terrace"_s);
        QCOMPARE(PInsightsTexts::categoryLabel(&context, u"food"_s), u"Food"_s);
        QCOMPARE(PInsightsTexts::polarityLabel(&context, std::nullopt), u"neutral"_s);
        QCOMPARE(PInsightsTexts::polarityLabel(&context, u"Positive"_s), u"neutral"_s);
        // The fixed patterns, each date kept whole (no-break spaces) and the dash kept with the first.
        QCOMPARE(PInsightsTexts::summaryPeriod(&context, QDate(2026, 12, 7), QDate(2026, 12, 13)),
                 u"7\u00A0Dec\u00A02026\u00A0- 13\u00A0Dec\u00A02026"_s);
        QCOMPARE(PInsightsTexts::analysisPeriod(&context, QDateTime(QDate(2026, 12, 14), QTime(9, 0)),
                                                QDateTime(QDate(2026, 12, 16), QTime(10, 0))),
                 u"Mon,\u00A014\u00A0Dec\u00A02026,\u00A009:00\u00A0- Wed,\u00A016\u00A0Dec\u00A02026,\u00A010:00"_s);
    }

private:
    // A new owner with a restaurant and three weekly summaries; their ids, latest first.
    QStringList seedOwner()
    {
        const QString ownerId = m_backend->signInNewOwner(u"insights"_s);
        if (ownerId.isEmpty())
            return {};
        m_restaurantId = m_backend->fake().insertRestaurant(ownerId, u"Aurora"_s).value(u"id"_s).toString();
        QJsonArray rows;
        for (int week = 1; week <= 3; ++week) {
            QJsonObject row = summaryRow(m_restaurantId, u"weekly"_s, runningWeekStart.addDays(-7 * week));
            row.insert(u"avg_rating"_s, 4.16);
            row.insert(u"feedback_count"_s, 10 + week);
            row.insert(u"topics"_s, QJsonArray{u"Pasta"_s, u"Service"_s, u"Wine"_s, u"Music"_s});
            row.insert(u"highlights"_s, QJsonArray{QJsonObject{{u"summary"_s, u"Slow on Fridays"_s}, {u"severity"_s, u"high"_s}}});
            rows.append(row);
        }
        return insertSummaries(rows);
    }

    // Stores summary rows as the summary generator does; their ids in order.
    QStringList insertSummaries(const QJsonArray &rows)
    {
        QStringList ids;
        for (const QJsonObject &row : m_backend->fake().insertRows(u"ai_summaries"_s, rows))
            ids.append(row.value(u"id"_s).toString());
        return ids;
    }

    void makeContainer()
    {
        PTestContainerOptions options{.supabase = m_backend->supabase(), .authState = PAuthState::authenticated};
        options.overrides.push_back(clockProvider.overrideWithValue([] { return PUtcTimestamp::fromDateTime(wednesdayNoon); }));
        m_container = std::make_unique<PTestContainer>(std::move(options), &m_log);
    }

    AIInsightsPage *showInsights(int width, std::optional<QString> id)
    {
        m_window = std::make_unique<QWidget>();
        makeContainer();
        auto *page = new AIInsightsPage(*m_container, m_navigation, std::move(id), m_window.get());
        showWindow(page, width);
        return page;
    }

    // The page at 1 280 px beside a stand-in for the sidebar's first entry, the control before the
    // page that the keyboard focus must not fall back to.
    AIInsightsPage *showBesideASidebar(QPushButton *&sidebar)
    {
        m_window = std::make_unique<QWidget>();
        makeContainer();
        sidebar = new QPushButton(u"Dashboard"_s, m_window.get());
        sidebar->setObjectName(u"sidebarDashboard"_s);
        auto *page = new AIInsightsPage(*m_container, m_navigation, std::nullopt, m_window.get());
        auto *row = new QHBoxLayout(m_window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(sidebar, 0, Qt::AlignTop);
        row->addWidget(page, 1);
        m_window->resize(1280, 820);
        m_window->show();
        return page;
    }

    void showWindow(QWidget *page, int width)
    {
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        constexpr int height = 820;
        PTestWindow::limitMinimum(m_window.get(), width, height);
        m_window->resize(width, height);
        m_window->show();
    }

    static PRouteState routeState(const QString &id)
    {
        PRouteState state;
        state.uri = QUrl(PInsightsTexts::insightsLocation(id));
        state.path = state.uri.path();
        state.pathParameters.insert(u"id"_s, id);
        return state;
    }

    PTestLog m_log;
    std::optional<PTestBackend> m_backend;
    QString m_restaurantId;
    PRecordingNavigation m_navigation;
    std::unique_ptr<PTestContainer> m_container;
    std::unique_ptr<QWidget> m_window;
};

P_TEST_MAIN(TestAIInsightsPage)
#include "test_ai_insights_page.moc"
