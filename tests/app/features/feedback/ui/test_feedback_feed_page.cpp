#include "app/features/feedback/domain/feedback_filter_preset.h"
#include "app/features/feedback/domain/feedback_providers.h"
#include "app/features/feedback/ui/feedback_detail_page.h"
#include "app/features/feedback/ui/feedback_detail_pane.h"
#include "app/features/feedback/ui/feedback_detail_view.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/feedback/ui/feedback_filter_name_dialog.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/ui/design/theme_mode.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "platform/widgets/input_chip.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/toast.h"
#include "platform/widgets/toast_messenger.h"

#include "support/accessibility_recorder.h"
#include "support/app_run.h"
#include "support/build_paths.h"
#include "support/fake_backend.h"
#include "support/keyboard_walk.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_wait.h"
#include "support/test_window.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QWheelEvent>
#include <QUrl>

#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

QString currentToast(QWidget *window)
{
    PToastMessenger *messenger = PToastMessenger::find(window);
    return messenger && messenger->current() ? messenger->current()->text() : QString();
}

template<typename Dialog>
Dialog *openDialog(QWidget *root)
{
    for (Dialog *dialog : root->findChildren<Dialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The feedback the pane shows, empty while it shows none.
QString paneFeedbackId(FeedbackFeedPage *page)
{
    for (const PFeedbackDetailView *view : page->detailPane()->findChildren<PFeedbackDetailView *>()) {
        if (view->isVisibleTo(page))
            return view->feedback().id();
    }
    return {};
}

int widgetCount(QWidget *root)
{
    return int(root->findChildren<QWidget *>().size());
}

// How the feed's header is placed against what it holds, empty when it is right: the header is
// as wide as the viewport and as high as it asks at that width, the headline row is as high as it
// asks (no room handed to it), and every part of the header whose height follows its width is at
// least as high as it asks at its width (no section cut to fewer rows than its chips need).
QString headerPlacementFault(FeedbackFeedPage *page)
{
    PFeedbackFeedView *view = page->listView();
    QWidget *header = view->header();
    const int width = view->viewport()->width();
    if (header->width() != width)
        return u"header %1 wide, viewport %2"_s.arg(header->width()).arg(width);
    const int asked = header->hasHeightForWidth() ? header->heightForWidth(width) : header->sizeHint().height();
    if (header->height() != asked)
        return u"header %1 high, asks %2 at %3"_s.arg(header->height()).arg(asked).arg(width);
    QWidget *headlineRow = header->findChild<QWidget *>(u"feedbackHeadline"_s)->parentWidget();
    if (headlineRow->isVisible() && headlineRow->height() != headlineRow->heightForWidth(headlineRow->width()))
        return u"headline row %1 high, asks %2"_s.arg(headlineRow->height()).arg(headlineRow->heightForWidth(headlineRow->width()));
    for (QWidget *part : header->findChildren<QWidget *>()) {
        if (!part->isVisible() || !part->hasHeightForWidth())
            continue;
        const int wants = part->heightForWidth(part->width());
        if (part->height() < wants)
            return u"%1 %2 high, asks %3 at %4"_s.arg(part->objectName().isEmpty() ? QString::fromLatin1(part->metaObject()->className())
                                                                                      : part->objectName())
                .arg(part->height())
                .arg(wants)
                .arg(part->width());
    }
    return {};
}

} // namespace

// The feedback pages in the whole application against the fake backend with its demo data
// (Trattoria Aurora: 260 feedback rows): paging through the feed, selecting, the narrow detail page
// and back, link filters and saved filters, deletion and a new guest feedback.
class TestFeedbackFeedPage : public QObject
{
    Q_OBJECT

public:
    // Times on screen are local: this test runs in Berlin time.
    static void initMain()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

private Q_SLOTS:
    void initTestCase() { m_backend.seedDemo(); }

    void cleanup() { m_run.reset(); }

    void cleanupTestCase() { cleanup(); }

    // At 1280 px the first card is selected and shown in the pane; scrolling to the end loads all
    // rows without adding a widget; a click selects through the location and keeps the scroll.
    void wideFeedPagesAndSelects()
    {
        FeedbackFeedPage *page = openFeed(1280, 820);
        QVERIFY(page);
        PFeedbackFeedView *view = page->listView();
        PFeedbackListModel *model = page->listModel();
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() >= 20, 10000);
        QTRY_COMPARE(paneFeedbackId(page), model->feedbackAt(0).id());
        const int widgets = widgetCount(page);

        QVERIFY(scrollToTheEnd(view, model));
        QCOMPARE(model->rowCount(), m_demoRows);
        QCOMPARE(widgetCount(page), widgets);

        view->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(view->cardRect(4).isValid());
        const int scroll = view->verticalScrollBar()->value();
        const QString fifth = model->feedbackAt(4).id();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cardRect(4).center());
        QTRY_COMPARE(m_run->location(), u"/feedback?id="_s + fifth);
        QCOMPARE(m_run->shell()->findChild<FeedbackFeedPage *>(), page);
        QCOMPARE(view->verticalScrollBar()->value(), scroll);
        QTRY_COMPARE(paneFeedbackId(page), fifth);
        QCOMPARE(model->rowCount(), m_demoRows);
    }

    // Scrolling to the end of the cards fetches one further page, not two: the end is looked at
    // again once the page's cards are laid out, not with the cards of before.
    void theEndFetchesOnePage()
    {
        FeedbackFeedPage *page = openFeed(1280, 820);
        QVERIFY(page);
        PFeedbackFeedView *view = page->listView();
        PFeedbackListModel *model = page->listModel();
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() == 20 && !view->status(), 10000);
        QTRY_VERIFY(!m_run->container->read(feedbackNotifierProvider).isLoading());
        const int requests = feedRequests();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 40, 10000);
        QTest::qWait(300); // a fixed wait: no second page is asked for in it
        QCOMPARE(feedRequests(), requests + 1);
        QCOMPARE(model->rowCount(), 40);
    }

    // A window taller than the first page still pages, with no scrolling at all, and then to the
    // end as the owner scrolls.
    void tallWindowStillPages()
    {
        FeedbackFeedPage *page = openFeed(1280, 3000);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() > 20, 10000);
        QVERIFY(page->listView()->contentHeight() > page->listView()->viewport()->height());
        QVERIFY(scrollToTheEnd(page->listView(), page->listModel()));
        QCOMPARE(page->listModel()->rowCount(), m_demoRows);
    }

    // At 800 px a click opens the detail page; Back shows the feed as it was.
    void narrowOpensTheDetailPageAndComesBack()
    {
        FeedbackFeedPage *page = openFeed(800, 820);
        QVERIFY(page);
        PFeedbackFeedView *view = page->listView();
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
        view->verticalScrollBar()->setValue(600);
        const int scroll = view->verticalScrollBar()->value();
        QVERIFY(scroll > 0);
        const int row = view->rowAt(QPoint(20, 40));
        QVERIFY(row >= 0);
        const QString id = page->listModel()->feedbackAt(row).id();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(20, 40));
        QTRY_COMPARE(m_run->location(), u"/feedback/"_s + id);
        FeedbackDetailPage *detail = nullptr;
        QTRY_VERIFY((detail = visibleChild<FeedbackDetailPage>(m_run->window.get())));
        QTRY_VERIFY(detail->findChild<PFeedbackDetailView *>());
        QCOMPARE(detail->findChild<PFeedbackDetailView *>()->feedback().id(), id);
        QVERIFY(!page->isVisible());

        // The hidden feed does no work: a reload waits until it shows again.
        const int requests = feedRequests();
        m_run->container->invalidate(feedbackNotifierProvider);
        QTest::qWait(300); // a fixed wait: the hidden feed loads nothing in it
        QCOMPARE(feedRequests(), requests);

        QToolButton *back = detail->findChild<QToolButton *>(u"brandedAppBarBack"_s);
        QVERIFY(back);
        back->click();
        QTRY_VERIFY(page->isVisible());
        QCOMPARE(view->verticalScrollBar()->value(), scroll);
        QTRY_VERIFY_WITH_TIMEOUT(feedRequests() > requests, 10000);

        // A malformed id names no feedback: not found, no backend error.
        m_run->router().go(u"/feedback/not-a-uuid"_s);
        QTRY_VERIFY((detail = visibleChild<FeedbackDetailPage>(m_run->window.get())));
        QTRY_VERIFY(visibleChild<QWidget>(detail, u"feedbackDetailNotFound"_s));
    }

    // A link sets its filters; a saved filter brings them back with one reload.
    void linkFiltersAndSavedFilters()
    {
        FeedbackFeedPage *page = openFeed(1280, 900, u"/feedback?category=food&period=7d"_s);
        QVERIFY(page);
        QTRY_COMPARE(m_run->container->read(feedbackFiltersNotifierProvider).category, FeedbackFilter::food);
        QCOMPARE(m_run->container->read(feedbackFiltersNotifierProvider).period, FeedbackPeriodScope::last7Days);
        QCOMPARE(m_run->container->read(feedbackFiltersNotifierProvider).polarity, FeedbackPolarityScope::all);
        QPushButton *toggle = page->findChild<QPushButton *>(u"feedbackFiltersToggle"_s);
        QTRY_COMPARE(toggle->text(), u"Filters (2)"_s);
        toggle->click();
        QTRY_VERIFY(visibleChild<QPushButton>(page, u"feedbackSaveFilterButton"_s));
        QTRY_VERIFY(visibleChild<QWidget>(page, u"feedbackNoSavedFilters"_s));

        visibleChild<QPushButton>(page, u"feedbackSaveFilterButton"_s)->click();
        PFeedbackFilterNameDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog<PFeedbackFilterNameDialog>(page)));
        QCOMPARE(dialog->field()->text(), u"Filter 1"_s);
        dialog->field()->setText(u"   "_s);
        dialog->submit();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->findChild<QWidget *>(u"feedbackFilterNameError"_s)->isVisible());
        dialog->field()->setText(u"Filter 1"_s);
        QTest::keyClick(dialog->field(), Qt::Key_Return);
        PInputChip *chip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((chip = visibleChild<PInputChip>(page, u"feedbackSavedFilterChip"_s)), 10000);
        QCOMPARE(chip->text(), POutsideText::name(u"Filter 1"_s));
        QTRY_COMPARE(currentToast(m_run->window.get()), u"Filter saved."_s);

        // Reset both filters, then apply the saved one: one reload brings the filters back.
        m_run->container->notifier(feedbackFiltersNotifierProvider).setCategory(FeedbackFilter::all);
        m_run->container->notifier(feedbackFiltersNotifierProvider).setPeriod(FeedbackPeriodScope::all);
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
        QTRY_VERIFY((chip = visibleChild<PInputChip>(page, u"feedbackSavedFilterChip"_s)));
        const int before = feedRequests();
        chip->click();
        QTRY_COMPARE(m_run->container->read(feedbackFiltersNotifierProvider).category, FeedbackFilter::food);
        QCOMPARE(m_run->container->read(feedbackFiltersNotifierProvider).period, FeedbackPeriodScope::last7Days);
        QTRY_VERIFY_WITH_TIMEOUT(!m_run->container->read(feedbackNotifierProvider).isLoading(), 10000);
        QTest::qWait(100); // a fixed wait: no second reload in it
        QCOMPARE(feedRequests() - before, 1);

        // Deleting asks first; Cancel keeps the chip, Delete removes it.
        QTRY_VERIFY((chip = visibleChild<PInputChip>(page, u"feedbackSavedFilterChip"_s)));
        chip->deleteButton()->click();
        PConfirmDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = openDialog<PConfirmDialog>(page)));
        const QList<QLabel *> texts = confirm->findChildren<QLabel *>();
        const QString question = u"Delete \""_s + POutsideText::name(u"Filter 1"_s) + u"\"?"_s;
        QVERIFY(std::any_of(texts.begin(), texts.end(), [&](const QLabel *label) { return label->text() == question; }));
        confirm->cancelButton()->click();
        QTest::qWait(50); // a fixed wait: the chip is not deleted in it
        QVERIFY(visibleChild<PInputChip>(page, u"feedbackSavedFilterChip"_s));
        visibleChild<PInputChip>(page, u"feedbackSavedFilterChip"_s)->deleteButton()->click();
        QTRY_VERIFY((confirm = openDialog<PConfirmDialog>(page)));
        confirm->confirmButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QWidget>(page, u"feedbackNoSavedFilters"_s), 10000);
        QVERIFY(!visibleChild<PInputChip>(page, u"feedbackSavedFilterChip"_s));
    }

    // Delete asks first: Cancel sends nothing; Delete removes the row and says so.
    void deletingAFeedback()
    {
        FeedbackFeedPage *page = openFeed(1280, 900);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
        PFeedbackDetailView *detail = nullptr;
        QTRY_VERIFY((detail = page->detailPane()->findChild<PFeedbackDetailView *>()));
        const QString id = detail->feedback().id();
        QCOMPARE(page->listModel()->feedbackAt(0).id(), id);

        detail->findChild<QToolButton *>(u"feedbackDetailDelete"_s)->click();
        PConfirmDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = openDialog<PConfirmDialog>(page)));
        const int deletesBefore = deleteRequests();
        confirm->cancelButton()->click();
        QTest::qWait(100); // a fixed wait: nothing is deleted in it
        QCOMPARE(deleteRequests(), deletesBefore);
        QCOMPARE(page->listModel()->feedbackAt(0).id(), id);

        QTRY_VERIFY((detail = page->detailPane()->findChild<PFeedbackDetailView *>()));
        detail->findChild<QToolButton *>(u"feedbackDetailDelete"_s)->click();
        QTRY_VERIFY((confirm = openDialog<PConfirmDialog>(page)));
        confirm->confirmButton()->click();
        QTRY_COMPARE(currentToast(m_run->window.get()), u"Feedback deleted"_s);
        QTRY_COMPARE(m_run->location(), u"/feedback"_s);
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() > 0 && page->listModel()->feedbackAt(0).id() != id, 10000);
        QCOMPARE(page->listModel()->rowOf(id), -1);
        QCOMPARE(m_run->container->read(feedbackRevisionProvider), quint64(1));
        m_demoRows -= 1;

        // Deleted elsewhere meanwhile: the backend deletes nothing, the failure is told and the
        // location stays.
        QTRY_VERIFY((detail = page->detailPane()->findChild<PFeedbackDetailView *>()));
        const QString other = detail->feedback().id();
        QVERIFY(m_backend.deleteRow(u"feedbacks"_s, other));
        m_demoRows -= 1;
        detail->findChild<QToolButton *>(u"feedbackDetailDelete"_s)->click();
        QTRY_VERIFY((confirm = openDialog<PConfirmDialog>(page)));
        confirm->confirmButton()->click();
        QTRY_COMPARE(currentToast(m_run->window.get()), u"Could not delete feedback"_s);
        QCOMPARE(m_run->location(), u"/feedback"_s);
        QCOMPARE(m_run->container->read(feedbackRevisionProvider), quint64(1));
    }

    // The filter header stands beside the list, not in it: a screen reader finds it before the list
    // and none of its controls among the list's; the keyboard walk reaches its controls as stops of
    // their own (one taken out of the ring is found unreached: the list's keys do not work it); the
    // wheel over it scrolls the cards with it.
    void theHeaderStandsBesideTheList()
    {
        FeedbackFeedPage *page = openFeed(1280, 900);
        QVERIFY(page);
        PFeedbackFeedView *view = page->listView();
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
        page->findChild<QPushButton *>(u"feedbackFiltersToggle"_s)->click();
        QPushButton *save = nullptr;
        QTRY_VERIFY((save = visibleChild<QPushButton>(page, u"feedbackSaveFilterButton"_s)));
        QWidget *header = page->findChild<QWidget *>(u"feedbackFeedHeader"_s);
        QVERIFY(header && !view->isAncestorOf(header));

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(list->role(), QAccessible::List);
        const std::function<bool(QAccessibleInterface *)> holdsHeader = [&](QAccessibleInterface *node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                if (!child)
                    continue;
                const auto *widget = qobject_cast<const QWidget *>(child->object());
                if (widget && (widget == header || header->isAncestorOf(widget)))
                    return true;
                if (child->object() && holdsHeader(child))
                    return true;
            }
            return false;
        };
        QVERIFY(!holdsHeader(list));
        for (QAccessibleInterface *up = QAccessible::queryAccessibleInterface(save); up; up = up->parent())
            QVERIFY2(up->object() != view, "the list holds Save current filter");
        QAccessibleInterface *column = QAccessible::queryAccessibleInterface(header)->parent();
        QCOMPARE(column, list->parent());
        QVERIFY(column->indexOfChild(QAccessible::queryAccessibleInterface(header)) < column->indexOfChild(list));

        m_run->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
        QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));
        P_VERIFY_KEYBOARD(m_run->window.get());
        save->setFocusPolicy(Qt::NoFocus);
        const QString found = PKeyboardWalk::problems(m_run->window.get()).join(u'\n');
        save->setFocusPolicy(Qt::StrongFocus);
        QVERIFY2(found.contains(u"QPushButton feedbackSaveFilterButton"_s) && found.contains(u"the keyboard does not reach it"_s),
                 qPrintable(found));

        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(0);
        // The wheel over a control of the header reaches the header (a wheel the system sends
        // goes up from the control to it).
        const QPoint over = save->mapTo(header, save->rect().center());
        QWheelEvent wheel(QPointF(over), QPointF(header->mapToGlobal(over)), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(header, &wheel);
        QVERIFY(bar->value() > 0);
    }

    // Deleting the feedback the pane shows, from the keyboard: the keyboard goes to what now stands
    // in its place, the card that followed it (the pane shows that one), named for a screen reader,
    // never on a nameless pane on the way; also when the pane was opened by a link and the keyboard
    // never was on the list.
    void deletingFromThePaneFocusesTheCardInItsPlace_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("row");
        QTest::newRow("the first, shown at first") << u"first"_s << 0;
        QTest::newRow("the fifth, clicked") << u"click"_s << 4;
        QTest::newRow("the third, opened by a link") << u"link"_s << 2;
    }
    void deletingFromThePaneFocusesTheCardInItsPlace()
    {
        QFETCH(QString, way);
        QFETCH(int, row);
        FeedbackFeedPage *page = openFeed(1280, 900);
        QVERIFY(page);
        PFeedbackFeedView *view = page->listView();
        PFeedbackListModel *model = page->listModel();
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() >= 20, 10000);
        const QString deleted = model->feedbackAt(row).id();
        const QString place = model->feedbackAt(row + 1).id();
        if (way == u"click"_s) {
            QTRY_VERIFY(view->cardRect(row).isValid());
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cardRect(row).center());
        } else if (way == u"link"_s) {
            m_run->router().go(u"/feedback?id="_s + deleted);
        }
        QTRY_COMPARE(paneFeedbackId(page), deleted);
        m_run->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
        QToolButton *remove = page->detailPane()->findChild<QToolButton *>(u"feedbackDetailDelete"_s);
        remove->setFocus(Qt::TabFocusReason);

        // Every place the keyboard goes to in the window on the way is named.
        QStringList unnamed;
        const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this, [this, &unnamed](QWidget *, QWidget *now) {
            if (now && now->window() == m_run->window.get())
                unnamed.append(PKeyboardWalk::focusProblem(m_run->window.get()));
        });
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        QTest::keyClick(remove, Qt::Key_Space);
        PConfirmDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = openDialog<PConfirmDialog>(page)));
        PAccessibilityRecorder told;
        confirm->confirmButton()->click();
        // As a window manager gives the window the keyboard back once the dialog has closed.
        m_run->window->activateWindow();
        QTRY_COMPARE(currentToast(m_run->window.get()), u"Feedback deleted"_s);
        m_demoRows -= 1;
        QTRY_COMPARE(m_run->location(), u"/feedback"_s);
        QTRY_COMPARE_WITH_TIMEOUT(model->rowOf(deleted), -1, 10000);
        QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));

        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(view->currentRow(), model->rowOf(place));
        QCOMPARE(QAccessible::queryAccessibleInterface(view)->focusChild()->text(QAccessible::Name),
                 view->cardSpokenText(model->rowOf(place)));
        QTRY_COMPARE(paneFeedbackId(page), place);
        unnamed.removeAll(QString());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));

        // A screen reader is told the notification first, then where the keyboard went: a focus
        // told before it would be cut off by it (as a deleted table's or summary's is told).
        const std::vector<PAccessibilityRecorder::Told> all = told.all();
        const auto toast = std::find_if(all.begin(), all.end(), [](const PAccessibilityRecorder::Told &event) {
            return event.type == QAccessible::ObjectShow && qobject_cast<PToast *>(event.object.data());
        });
        const auto moved = std::find_if(all.begin(), all.end(), [view](const PAccessibilityRecorder::Told &event) {
            return event.type == QAccessible::Focus && event.object == view;
        });
        QVERIFY(toast != all.end());
        QVERIFY(moved != all.end());
        QVERIFY2(toast < moved, "the keyboard's new place was told before the notification");
    }

    // A deletion finishes its work when the page that started it is gone meanwhile: the feed
    // reloads without the row, though no toast is shown.
    void deletionOutlivesItsPage()
    {
        FeedbackFeedPage *page = openFeed(800, 820);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
        const QString id = page->listModel()->feedbackAt(0).id();
        m_run->router().go(u"/feedback/"_s + id);
        FeedbackDetailPage *detail = nullptr;
        QTRY_VERIFY((detail = visibleChild<FeedbackDetailPage>(m_run->window.get())));
        QTRY_VERIFY(visibleChild<QToolButton>(detail, u"feedbackDetailPageDelete"_s));
        visibleChild<QToolButton>(detail, u"feedbackDetailPageDelete"_s)->click();
        PConfirmDialog *confirm = nullptr;
        QTRY_VERIFY((confirm = openDialog<PConfirmDialog>(detail)));
        confirm->confirmButton()->click();
        // The page goes while the deletion is on its way.
        m_run->router().go(u"/qr-codes"_s);
        QTRY_VERIFY(!visibleChild<FeedbackDetailPage>(m_run->window.get()));
        // The feed reloads without the row (the list held before still has it).
        const auto feedLacksIt = [&] {
            const AsyncValue<QList<FeedbackModel>> feed = m_run->container->read(feedbackNotifierProvider);
            if (feed.isLoading() || !feed.hasValue())
                return false;
            const QList<FeedbackModel> rows = *feed.value();
            return !rows.isEmpty() && std::none_of(rows.begin(), rows.end(), [&](const FeedbackModel &row) { return row.id() == id; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(feedLacksIt(), 10000);
        QVERIFY(currentToast(m_run->window.get()) != u"Feedback deleted"_s);
        m_demoRows -= 1;
    }

    // The narrow list holds the keyboard and loses its last card on screen (a reload that finds
    // none): the keyboard goes to where reading the page starts, not left on a list that no longer
    // takes it.
    void aListEmptiedUnderTheKeyboardHandsItOn()
    {
        const QString email = PFakeBackend::uniqueEmail(u"emptied"_s);
        const QString token = m_backend.createOwnerWithTable(email, u"secret-123"_s, u"Fjord"_s);
        const QString id = m_backend.guestFeedback(token, 4, u"Good bread"_s).value(u"id"_s).toString();
        QVERIFY(!id.isEmpty());
        m_run.reset();
        m_newOwnerDevice = PAppRunTest::Device();
        m_run = std::make_unique<PAppRunTest::AppRun>(m_backend, m_newOwnerDevice, 400, 820);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
        m_run->signIn(email, u"secret-123"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant(), 15000);
        m_run->router().go(u"/feedback"_s);
        FeedbackFeedPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = visibleChild<FeedbackFeedPage>(m_run->window.get())), 10000);
        PFeedbackFeedView *view = page->listView();
        QTRY_COMPARE_WITH_TIMEOUT(view->cardCount(), 1, 10000);
        m_run->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
        view->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), view);

        QVERIFY(m_backend.deleteRow(u"feedbacks"_s, id));
        const auto refreshed = PTestWait::settle(m_run->container->notifier(feedbackNotifierProvider).refresh());
        QVERIFY(!refreshed.error);
        QTRY_VERIFY(view->status() && view->cardCount() == 0);
        QTRY_VERIFY(QApplication::focusWidget() != view);
        QCOMPARE(QApplication::focusWidget(), PReadingOrder::landing(page));
        P_VERIFY_FOCUS_NAMED(m_run->window.get());
    }

    // A table filter naming a table that no longer exists is cleared when the feed opens, not only
    // when the table list changes while the feed is open.
    void aDeadTableFilterIsClearedOnOpening()
    {
        FeedbackFeedPage *page = openFeed(1280, 820, u"/feedback"_s, [this] {
            m_run->container->notifier(feedbackFiltersNotifierProvider).setTableId(u"00000000-0000-4000-8000-00000000dead"_s);
        });
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!m_run->container->read(feedbackFiltersNotifierProvider).tableId, 10000);
        QTRY_COMPARE(currentToast(m_run->window.get()), u"The saved table no longer exists."_s);
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
    }

    // A feedback a guest leaves on the table's page appears at the top after Refresh.
    void aNewGuestFeedbackAppearsAfterRefresh()
    {
        FeedbackFeedPage *page = openFeed(1280, 900);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(qrCodeNotifierProvider).hasValue(), 10000);
        const QList<TableModel> tables = *m_run->container->read(qrCodeNotifierProvider).value();
        QVERIFY(!tables.isEmpty());
        const QString comment = u"<b>Lovely</b> risotto, thank you \U0001F600"_s;
        QVERIFY(!m_backend.guestFeedback(tables.first().qrCodeToken(), 5, comment).isEmpty());

        page->findChild<QPushButton *>(u"feedbackRefreshButton"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->feedbackAt(0).comment() == comment, 10000);
        m_demoRows += 1;
    }

    // A new owner with five tables and no feedback opens the filters: every chip of every section
    // shows whole inside its section, the header is as high as what it holds (no empty room above
    // the headline), the feed scrolls to the last chip, and all of it holds after a refresh; wide
    // and narrow, in English and German.
    // Each filter section is one choice for a screen reader: a group named by the section's title
    // (as written, not upper-cased), of radio buttons, the filter's value checked.
    void filterSectionsAreNamedChoices()
    {
        FeedbackFeedPage *page = openFiltersAsNewOwner(u"named-choices"_s, 1280, u"en-US"_s);
        QVERIFY(page);
        struct Expected
        {
            const char *section;
            QString name;
            int chips;
            QString checked;
        };
        const QList<Expected> sections{{"feedbackPeriodSection", u"Period"_s, 4, u"All time"_s},
                                       {"feedbackStarsSection", u"Stars"_s, 6, u"All"_s},
                                       {"feedbackTableSection", u"Table"_s, 6, u"All tables"_s},
                                       {"feedbackCategorySection", u"Category"_s, 6, u"All"_s},
                                       {"feedbackSentimentSection", u"Sentiment"_s, 5, u"All sentiment"_s}};
        for (const Expected &expected : sections) {
            QWidget *section = visibleChild<QWidget>(page, QString::fromLatin1(expected.section));
            QVERIFY2(section, expected.section);
            auto *group = section->findChild<PChoiceGroup *>();
            QVERIFY2(group, expected.section);
            QTRY_COMPARE(group->buttons().size(), expected.chips);
            QAccessibleInterface *read = QAccessible::queryAccessibleInterface(group);
            QCOMPARE(read->role(), QAccessible::Grouping);
            QCOMPARE(read->text(QAccessible::Name), expected.name);
            QStringList checked;
            for (int i = 0; i < read->childCount(); ++i) {
                QAccessibleInterface *chip = read->child(i);
                QCOMPARE(chip->role(), QAccessible::RadioButton);
                if (chip->state().checked)
                    checked.append(chip->text(QAccessible::Name));
            }
            QCOMPARE(checked, QStringList{expected.checked});
        }
    }

    void filterPanelShowsEveryChip_data()
    {
        PLayoutCheck::addWidthAndLanguageRows();
    }
    void filterPanelShowsEveryChip()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        FeedbackFeedPage *page = openFiltersAsNewOwner(u"filters"_s, width, language);
        QVERIFY(page);

        const auto checkPanel = [&] {
            QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));
            auto *table = visibleChild<QWidget>(page, u"feedbackTableSection"_s);
            QVERIFY(table);
            QTRY_COMPARE(table->findChildren<PChip *>(u"feedbackFilterChip"_s).size(), 6);
            P_VERIFY_LAYOUT(m_run->window.get());
            // The header is as high as what it holds (no room handed out above the headline) and
            // hands that height to the sections, not to the headline row.
            QCOMPARE(headerPlacementFault(page), QString());
            // The feed scrolls to the last chip of the panel.
            PFeedbackFeedView *view = page->listView();
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
            const QWidget *sentimentSection = visibleChild<QWidget>(page, u"feedbackSentimentSection"_s);
            QVERIFY(sentimentSection);
            QList<PChip *> sentiment = sentimentSection->findChildren<PChip *>();
            QCOMPARE(sentiment.size(), 5);
            const QRect last(view->viewport()->mapFromGlobal(sentiment.last()->mapToGlobal(QPoint(0, 0))), sentiment.last()->size());
            QVERIFY2(view->viewport()->rect().contains(last), qPrintable(u"%1,%2 %3x%4"_s.arg(last.x()).arg(last.y()).arg(last.width()).arg(last.height())));
            view->verticalScrollBar()->setValue(0);
        };
        checkPanel();
        if (QTest::currentTestFailed())
            return;
        // A refresh loads the saved filters again and makes the panel's content anew.
        const int presetReads = m_backend.requestCount("GET", u"/rest/v1/"_s + FeedbackFilterPreset::table);
        if (width >= 960)
            page->findChild<QPushButton *>(u"feedbackRefreshButton"_s)->click();
        else
            page->findChild<QToolButton *>(u"feedbackAppBarRefresh"_s)->click();
        QTRY_VERIFY(m_backend.requestCount("GET", u"/rest/v1/"_s + FeedbackFilterPreset::table) > presetReads);
        QTRY_VERIFY(visibleChild<QWidget>(page, u"feedbackNoSavedFilters"_s));
        checkPanel();
    }

    // The open filter panel of a new owner follows every change that makes it anew or moves it:
    // the window crossing the wide and narrow layouts (and the scroll bar coming and going), the
    // language and the theme, a table added while the feed shows and one removed while another
    // page shows, a filter saved and deleted. After each, the application's own event loop (no
    // layout request sent ahead) brings the header to the height its content asks, with the room
    // given to the sections, not to the headline.
    void filterPanelFollowsEveryChange()
    {
        QString restaurantId;
        FeedbackFeedPage *page = openFiltersAsNewOwner(u"filter-changes"_s, 1280, u"en-US"_s, &restaurantId);
        QVERIFY(page);
        const auto addTable = [&](int number) {
            m_backend.insertRow(u"restaurant_tables"_s, {{u"restaurant_id"_s, restaurantId}, {u"label"_s, u"Table %1"_s.arg(number)}});
        };

        const auto tableChips = [&] {
            QWidget *section = visibleChild<QWidget>(page, u"feedbackTableSection"_s);
            return section ? int(section->findChildren<PChip *>(u"feedbackFilterChip"_s).size()) : 0;
        };
        // A failing check returns from the lambda only: CHECK names the step and ends the test.
        const auto check = [&] {
            QTRY_COMPARE_WITH_TIMEOUT(headerPlacementFault(page), QString(), 5000);
            QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));
            QCOMPARE(headerPlacementFault(page), QString());
            P_VERIFY_LAYOUT(m_run->window.get());
        };
#define CHECK(step)                                                                                                                                  \
    do {                                                                                                                                             \
        check();                                                                                                                                     \
        if (QTest::currentTestFailed())                                                                                                              \
            return qWarning("after: %s", qPrintable(step));                                                                                          \
    } while (false)
        CHECK(u"opening"_s);
        for (const QSize size : {QSize(400, 820), QSize(960, 700), QSize(959, 1000), QSize(1280, 820)}) {
            m_run->window->resize(size);
            CHECK(u"resize to %1x%2"_s.arg(size.width()).arg(size.height()));
        }
        m_run->setLanguage(u"de-DE"_s);
        CHECK(u"German"_s);
        addTable(6);
        m_run->container->invalidate(qrCodeNotifierProvider);
        QTRY_COMPARE_WITH_TIMEOUT(tableChips(), 7, 10000);
        CHECK(u"a table added"_s);
        const auto saved = PTestWait::settle(m_run->container->notifier(feedbackFilterPresetsNotifierProvider)
                                                 .savePreset(u"Terrace"_s, m_run->container->read(feedbackFiltersNotifierProvider)));
        QVERIFY(!saved.error);
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QWidget>(page, u"feedbackSavedFilterChip"_s), 10000);
        CHECK(u"a filter saved"_s);
        m_run->window->resize(400, 820);
        CHECK(u"narrow with a saved filter"_s);
        const QPointer<FeedbackFeedPage> leaving = page; // the router may delete the page it leaves
        m_run->router().go(u"/qr-codes"_s);
        QTRY_VERIFY(!leaving || !leaving->isVisible());
        const QList<TableModel> tables = *m_run->container->read(qrCodeNotifierProvider).value();
        QVERIFY(m_backend.deleteRow(u"restaurant_tables"_s, tables.last().id()));
        m_run->container->invalidate(qrCodeNotifierProvider);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->container->read(qrCodeNotifierProvider).value()->size(), tables.size() - 1, 10000);
        m_run->router().go(u"/feedback"_s);
        QTRY_VERIFY_WITH_TIMEOUT((page = visibleChild<FeedbackFeedPage>(m_run->window.get())) && page->listView()->status(), 10000);
        // The page is made anew with its filters closed.
        if (!visibleChild<QWidget>(page, u"feedbackTableSection"_s))
            page->findChild<QPushButton *>(u"feedbackFiltersToggle"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(tableChips(), 6, 10000);
        CHECK(u"a table removed on another page"_s);
        m_run->setTheme(ThemeMode::Dark);
        CHECK(u"dark"_s);
        const FeedbackFilterPreset preset = m_run->container->read(feedbackFilterPresetsNotifierProvider).value()->first();
        const auto deleted = PTestWait::settle(m_run->container->notifier(feedbackFilterPresetsNotifierProvider).deletePreset(preset));
        QVERIFY(!deleted.error);
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QWidget>(page, u"feedbackNoSavedFilters"_s), 10000);
        CHECK(u"the filter deleted"_s);
        m_run->window->resize(1280, 820);
        m_run->setLanguage(u"en-US"_s);
        m_run->setTheme(ThemeMode::Light);
        CHECK(u"wide, English, light"_s);
#undef CHECK
    }

    // Filter chips clicked as a pointer clicks them, in a column scrolled down to each: the feed
    // reloads under the open panel while the column keeps its place, the chip stays in sight and
    // keeps the keyboard focus (never the sidebar's or the bottom bar's entries), and Space then
    // sets the same filter again instead of opening another page; wide and narrow, English and
    // German.
    void filterChipsKeepTheColumnAndTheFocus_data()
    {
        PLayoutCheck::addWidthAndLanguageRows();
    }
    void filterChipsKeepTheColumnAndTheFocus()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        FeedbackFeedPage *page = openFeed(width, 820);
        QVERIFY(page);
        m_run->setLanguage(language);
        QWidget *window = m_run->window.get();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        PFeedbackFeedView *view = page->listView();
        QScrollBar *bar = view->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20 && !view->status(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(qrCodeNotifierProvider).hasValue(), 10000);
        QString lastTable;
        const QList<TableModel> tables = *m_run->container->read(qrCodeNotifierProvider).value();
        for (const TableModel &table : tables) {
            if (table.label() == u"Table 12"_s)
                lastTable = table.id();
        }
        QVERIFY(!lastTable.isEmpty());

        // The first page of each new filter waits until the column has been checked with the
        // feed loading under the panel.
        bool holdFirstPages = false;
        m_backend.intercept("POST", u"/rest/v1/rpc/feedback_feed_page"_s,
                            [this, &holdFirstPages](const PRecordedRequest &request) -> std::optional<PScriptedReply> {
                                if (!holdFirstPages)
                                    return std::nullopt;
                                PScriptedReply reply = m_backend.answer(request);
                                reply.holdUntilReleased = true;
                                return reply;
                            });
        const auto letPagesGo = qScopeGuard([this] {
            m_backend.clearIntercepts();
            m_backend.server().releaseHeld();
        });

        clickAsAPointer(page->findChild<QPushButton *>(u"feedbackFiltersToggle"_s));
        QTRY_VERIFY(filterChipIn(page, u"feedbackTableSection"_s, lastTable));
        const QList<std::pair<QString, QString>> clicks{{u"feedbackSentimentSection"_s, u"issueEvidence"_s},
                                                        {u"feedbackSentimentSection"_s, u"all"_s},
                                                        {u"feedbackTableSection"_s, lastTable},
                                                        {u"feedbackTableSection"_s, QString()},
                                                        {u"feedbackPeriodSection"_s, u"last7Days"_s}};
        for (const auto &[section, value] : clicks) {
            const QString step = section + u'=' + value;
            PChip *chip = nullptr;
            QTRY_VERIFY2((chip = filterChipIn(page, section, value)), qPrintable(step));
            QTRY_VERIFY(PTestWindow::settled(window));
            // The column scrolled down until the chip shows 60 px below its top.
            const int chipTop = view->viewport()->mapFromGlobal(chip->mapToGlobal(QPoint(0, 0))).y() + bar->value();
            bar->setValue(chipTop - 60);
            const int scroll = bar->value();
            QVERIFY2(scroll > 0 && scroll == chipTop - 60, qPrintable(u"%1: scrolled to %2 of %3"_s.arg(step).arg(scroll).arg(bar->maximum())));
            const FeedbackFiltersState before = m_run->container->read(feedbackFiltersNotifierProvider);

            holdFirstPages = true;
            clickAsAPointer(chip);
            QTRY_VERIFY2(m_run->container->read(feedbackFiltersNotifierProvider) != before, qPrintable(step));
            QTRY_COMPARE(m_backend.server().heldReplies(), 1);
            holdFirstPages = false;
            // While the feed loads under the panel and once it has loaded, the column stays put.
            // (The layouts the click changed are done; the loading spinner may turn meanwhile.)
            PTestWindow::layOut();
            QVERIFY2(view->status(), qPrintable(step + u": no loading view"_s));
            QVERIFY2(bar->value() == scroll, qPrintable(u"%1: loading, the column is at %2, was at %3"_s.arg(step).arg(bar->value()).arg(scroll)));
            m_backend.server().releaseHeld();
            QTRY_VERIFY_WITH_TIMEOUT(!m_run->container->read(feedbackNotifierProvider).isLoading(), 10000);
            QTRY_VERIFY(PTestWindow::settled(window));
            QVERIFY2(bar->value() == scroll, qPrintable(u"%1: loaded, the column is at %2, was at %3"_s.arg(step).arg(bar->value()).arg(scroll)));
            PChip *shown = filterChipIn(page, section, value);
            QVERIFY2(shown && shown->isChecked(), qPrintable(step));
            const QRect inViewport(view->viewport()->mapFromGlobal(shown->mapToGlobal(QPoint(0, 0))), shown->size());
            QVERIFY2(view->viewport()->rect().contains(inViewport), qPrintable(u"%1: the chip lies at y %2"_s.arg(step).arg(inViewport.y())));
            QWidget *focused = QApplication::focusWidget();
            QVERIFY2(focused == shown, qPrintable(step + u": the focus is on "_s + describeWidget(focused)));

            // Space on the focused chip sets the same filter again: no other page, no reload.
            const FeedbackFiltersState after = m_run->container->read(feedbackFiltersNotifierProvider);
            QTest::keyClick(window->windowHandle(), Qt::Key_Space);
            QTest::qWait(100); // a fixed wait: no other page opens and no reload starts in it
            QCOMPARE(m_run->location(), u"/feedback"_s);
            QVERIFY(page->isVisible());
            QVERIFY(m_run->container->read(feedbackFiltersNotifierProvider) == after);
            QVERIFY(!m_run->container->read(feedbackNotifierProvider).isLoading());
            QCOMPARE(QApplication::focusWidget(), shown);
        }
    }

    // The table chips follow the table list without making the panel anew: a table that stays
    // keeps its chip, a new one gets a chip in the list's place, and the focused chip of a table
    // that goes hands the keyboard focus to "All tables"; Tab walks the chips in the list's order.
    void tableChipsFollowTheTableList()
    {
        QString restaurantId;
        FeedbackFeedPage *page = openFiltersAsNewOwner(u"table-chips"_s, 1280, u"en-US"_s, &restaurantId);
        QVERIFY(page);
        QWidget *window = m_run->window.get();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const auto tableChips = [&] {
            QList<PChip *> chips;
            if (QWidget *section = visibleChild<QWidget>(page, u"feedbackTableSection"_s)) {
                for (PChip *chip : section->findChildren<PChip *>(u"feedbackFilterChip"_s)) {
                    if (chip->isVisibleTo(page))
                        chips.append(chip);
                }
            }
            // In the order they show: row by row, each from the left.
            std::sort(chips.begin(), chips.end(), [](const PChip *a, const PChip *b) {
                return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
            });
            return chips;
        };
        const auto labels = [&] {
            QStringList texts;
            for (const PChip *chip : tableChips())
                texts.append(chip->text());
            return texts;
        };
        const QStringList five{u"All tables"_s, POutsideText::name(u"Table 1"_s), POutsideText::name(u"Table 2"_s),
                               POutsideText::name(u"Table 3"_s), POutsideText::name(u"Table 4"_s), POutsideText::name(u"Table 5"_s)};
        QTRY_COMPARE(labels(), five);
        const QPointer<PChip> first = tableChips().at(1);
        const QPointer<PChip> fifth = tableChips().at(5);
        fifth->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), fifth.data());

        const QList<TableModel> tables = *m_run->container->read(qrCodeNotifierProvider).value();
        QVERIFY(m_backend.deleteRow(u"restaurant_tables"_s, tables.last().id()));
        m_backend.insertRow(u"restaurant_tables"_s, {{u"restaurant_id"_s, restaurantId}, {u"label"_s, u"Terrace"_s}});
        m_run->container->invalidate(qrCodeNotifierProvider);
        QStringList now = five.mid(0, 5);
        now.append(POutsideText::name(u"Terrace"_s));
        QTRY_COMPARE_WITH_TIMEOUT(labels(), now, 10000);
        QTRY_VERIFY(!fifth);
        // A screen reader says a table's name as shown, without the marks that isolate it.
        QCOMPARE(QAccessible::queryAccessibleInterface(tableChips().last())->text(QAccessible::Name), u"Terrace"_s);
        QCOMPARE(tableChips().at(1), first.data());
        QWidget *allTables = tableChips().at(0);
        QCOMPARE(QApplication::focusWidget(), allTables);

        // The table chips are one choice: Tab goes on from the chosen one to the category section,
        // Shift+Tab comes back to it, and the arrows choose the tables one after the other, in
        // the list's order and round at its end.
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), filterChipIn(page, u"feedbackCategorySection"_s, u"all"_s));
        QTest::keyClick(window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), allTables);
        const auto filteredTable = [&] { return m_run->container->read(feedbackFiltersNotifierProvider).tableId; };
        for (PChip *chip : tableChips().mid(1)) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Right);
            QCOMPARE(QApplication::focusWidget(), chip);
            QTRY_COMPARE(filteredTable(), std::optional<QString>(chip->property("filterValue").toString()));
            QTRY_VERIFY(chip->isChecked());
        }
        QTest::keyClick(window->windowHandle(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), allTables);
        QTRY_COMPARE(filteredTable(), std::nullopt);
    }

    // The keyboard alone works the feed: Tab goes from the filters' toggle to the list, onto the
    // selected card (wide) or the first one (narrow), which a screen reader hears of; the arrows
    // walk the cards with a ring on the one the keyboard is on, End goes to the last card loaded
    // and so brings the next page; Shift+Tab goes back to the toggle, scrolled into sight; Enter
    // opens a card as a click does. The ring is written to <build>/screenshots/feedback/.
    void keyboardWalksTheCards_data()
    {
        PLayoutCheck::addWidthAndLanguageRows();
    }
    void keyboardWalksTheCards()
    {
        QFETCH(int, width);
        QFETCH(QString, language);
        FeedbackFeedPage *page = openFeed(width, 820);
        QVERIFY(page);
        m_run->setLanguage(language);
        m_run->setTheme(ThemeMode::Light);
        QWidget *window = m_run->window.get();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        PFeedbackFeedView *view = page->listView();
        PFeedbackListModel *model = page->listModel();
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() >= 20 && !view->status(), 10000);
        QTRY_VERIFY(!m_run->container->read(feedbackNotifierProvider).isLoading());
        QTRY_VERIFY(PTestWindow::settled(window));
        auto *toggle = page->findChild<QPushButton *>(u"feedbackFiltersToggle"_s);
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(view->currentRow(), 0);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(list->text(QAccessible::Name), PFeedbackStrings::tr(PFeedbackStrings::feedbackFeedTitle, page));
        QVERIFY(list->focusChild());
        QCOMPARE(list->focusChild()->text(QAccessible::Name), view->cardSpokenText(0));

        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        QCOMPARE(view->currentRow(), 1);
        QTRY_VERIFY(PTestWindow::settled(window));
        const QString folder = PBuildPaths::buildDirectory() + u"/screenshots/feedback/"_s;
        QDir().mkpath(folder);
        QVERIFY(window->grab().save(folder + u"keyboard-%1-%2.png"_s.arg(width).arg(language)));
        P_VERIFY_LAYOUT(window);

        const int loaded = model->rowCount();
        const QString last = model->feedbackAt(loaded - 1).id();
        QTest::keyClick(window->windowHandle(), Qt::Key_End);
        QCOMPARE(model->feedbackAt(view->currentRow()).id(), last);
        QVERIFY(view->viewport()->rect().contains(view->cardRect(view->currentRow())));
        QTRY_VERIFY_WITH_TIMEOUT(model->rowCount() > loaded, 10000);
        QCOMPARE(model->feedbackAt(view->currentRow()).id(), last);

        QTest::keyClick(window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), toggle);
        QTRY_VERIFY(view->viewport()->rect().contains(QRect(view->viewport()->mapFromGlobal(toggle->mapToGlobal(QPoint(0, 0))), toggle->size())));

        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view);
        QTest::keyClick(window->windowHandle(), Qt::Key_Home);
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        QCOMPARE(view->currentRow(), 2);
        const QString third = model->feedbackAt(2).id();
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        if (width >= 960) {
            QTRY_COMPARE(m_run->location(), u"/feedback?id="_s + third);
            QTRY_COMPARE(paneFeedbackId(page), third);
            QCOMPARE(view->selectedRow(), 2);
            QCOMPARE(QApplication::focusWidget(), view);
        } else {
            QTRY_COMPARE(m_run->location(), u"/feedback/"_s + third);
            QTRY_VERIFY(visibleChild<FeedbackDetailPage>(window));
        }
    }

    // The pages as a person sees them, written to <build>/screenshots/feedback/ for the eye.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        for (int width : {1280, 800})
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
        FeedbackFeedPage *page = openFeed(width, 820);
        QVERIFY(page);
        m_run->setTheme(dark ? ThemeMode::Dark : ThemeMode::Light);
        m_run->setLanguage(language);
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
        if (width >= 960)
            QTRY_VERIFY(page->detailPane()->findChild<PFeedbackDetailView *>());
        QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));
        const QString folder = PBuildPaths::buildDirectory() + u"/screenshots/feedback/"_s;
        QDir().mkpath(folder);
        const QString name = u"%1-%2-%3"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s, language);
        QVERIFY(m_run->window->grab().save(folder + u"feed-"_s + name + u".png"_s));
        P_VERIFY_LAYOUT(m_run->window.get());
        page->findChild<QPushButton *>(u"feedbackFiltersToggle"_s)->click();
        QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));
        QVERIFY(m_run->window->grab().save(folder + u"filters-"_s + name + u".png"_s));
        P_VERIFY_LAYOUT(m_run->window.get());
        if (width < 960) {
            const QString id = page->listModel()->feedbackAt(0).id();
            m_run->router().push(u"/feedback/"_s + id);
            FeedbackDetailPage *detail = nullptr;
            QTRY_VERIFY((detail = visibleChild<FeedbackDetailPage>(m_run->window.get())));
            QTRY_VERIFY(detail->findChild<PFeedbackDetailView *>());
            QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));
            QVERIFY(m_run->window->grab().save(folder + u"detail-"_s + name + u".png"_s));
            P_VERIFY_LAYOUT(m_run->window.get());
        }
    }

private:
    // Presses and releases the left button at the centre of `widget` through its window, as a
    // pointer does: the widget under that point of the window gets the click (and the focus).
    void clickAsAPointer(QWidget *widget)
    {
        QVERIFY(widget);
        QWidget *window = widget->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
    }

    // The shown filter chip of `value` in the filter section named `section`; null when none shows.
    static PChip *filterChipIn(FeedbackFeedPage *page, const QString &section, const QString &value)
    {
        QWidget *box = visibleChild<QWidget>(page, section);
        if (!box)
            return nullptr;
        for (PChip *chip : box->findChildren<PChip *>(u"feedbackFilterChip"_s)) {
            if (chip->isVisibleTo(page) && chip->property("filterValue").toString() == value)
                return chip;
        }
        return nullptr;
    }

    // A widget by its class and the object names up its tree.
    static QString describeWidget(const QWidget *widget)
    {
        if (!widget)
            return u"nothing"_s;
        QStringList names;
        for (const QWidget *w = widget; w; w = w->parentWidget()) {
            if (!w->objectName().isEmpty())
                names.append(w->objectName());
        }
        return QString::fromLatin1(widget->metaObject()->className()) + u' ' + names.join(u" < "_s);
    }

    // A new owner with a restaurant of five tables and no feedback signs in on a fresh device,
    // `width` px wide, in `language`, and opens the feed's filters. Null when it does not get
    // there; the restaurant's id goes to `restaurantId`.
    FeedbackFeedPage *openFiltersAsNewOwner(const QString &name, int width, const QString &language, QString *restaurantId = nullptr)
    {
        const QString email = PFakeBackend::uniqueEmail(name);
        const QString ownerId = m_backend.createOwner(email, u"secret-123"_s).value(u"user"_s).toObject().value(u"id"_s).toString();
        const QString restaurant = m_backend.insertRestaurant(ownerId, u"Fjord"_s).value(u"id"_s).toString();
        for (int i = 1; i <= 5; ++i)
            m_backend.insertRow(u"restaurant_tables"_s, {{u"restaurant_id"_s, restaurant}, {u"label"_s, u"Table %1"_s.arg(i)}});
        if (restaurantId)
            *restaurantId = restaurant;
        m_run.reset();
        m_newOwnerDevice = PAppRunTest::Device(); // signed out
        m_run = std::make_unique<PAppRunTest::AppRun>(m_backend, m_newOwnerDevice, width, 820);
        FeedbackFeedPage *page = nullptr;
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
            m_run->signIn(email, u"secret-123"_s);
            QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant(), 15000);
            m_run->setLanguage(language);
            m_run->router().go(u"/feedback"_s);
            QTRY_VERIFY_WITH_TIMEOUT((page = visibleChild<FeedbackFeedPage>(m_run->window.get())) && page->listView()->status(), 10000);
            page->findChild<QPushButton *>(u"feedbackFiltersToggle"_s)->click();
            QTRY_VERIFY(visibleChild<QWidget>(page, u"feedbackTableSection"_s) && visibleChild<QWidget>(page, u"feedbackNoSavedFilters"_s));
        }();
        return QTest::currentTestFailed() ? nullptr : page;
    }

    FeedbackFeedPage *openFeed(int width, int height, const QString &location = u"/feedback"_s,
                               const std::function<void()> &beforeOpening = {})
    {
        m_run.reset();
        m_run = std::make_unique<PAppRunTest::AppRun>(m_backend, m_device, width, height);
        if (!m_signedIn) {
            [&] { QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000); }();
            m_run->signIn(PAppRunTest::demoEmail, PAppRunTest::demoPassword);
            m_signedIn = true;
        }
        bool ready = false;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant(), 15000);
            QCOMPARE(m_run->currentRestaurant()->name(), u"Trattoria Aurora"_s);
            ready = true;
        }();
        if (!ready)
            return nullptr;
        if (beforeOpening)
            beforeOpening();
        m_run->router().go(location);
        FeedbackFeedPage *page = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((page = visibleChild<FeedbackFeedPage>(m_run->window.get())), 10000); }();
        return page;
    }

    // Scrolls to the end again at every turn until every row is there; false when they do not come in time.
    [[nodiscard]] bool scrollToTheEnd(PFeedbackFeedView *view, PFeedbackListModel *model)
    {
        return QTest::qWaitFor([&] {
            QScrollBar *bar = view->verticalScrollBar();
            bar->setValue(bar->maximum());
            return model->rowCount() >= m_demoRows;
        }, 30000);
    }

    // Pages of the feed and deletions the application asked the backend for.
    int feedRequests() const { return m_backend.requestCount("POST", u"/rest/v1/rpc/feedback_feed_page"_s); }
    int deleteRequests() const { return m_backend.requestCount("DELETE", u"/rest/v1/feedbacks"_s); }

    PFakeBackend m_backend;
    PAppRunTest::Device m_device;
    PAppRunTest::Device m_newOwnerDevice;
    std::unique_ptr<PAppRunTest::AppRun> m_run;
    bool m_signedIn = false;
    int m_demoRows = 260;
};

P_TEST_MAIN(TestFeedbackFeedPage)

#include "test_feedback_feed_page.moc"
