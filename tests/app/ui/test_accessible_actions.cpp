/*
 * Runs the signed-in application against a fake backend seeded with the demo data. For each of
 * four checkable controls, it finds the control on its page, performs the action Qt's
 * accessibility layer offers for it (Toggle, or Press on one part of the theme picker), and checks
 * the outcome a click would give: the control checked, and the feed, dashboard card, saved setting
 * or theme following. Each data row builds a new application run through open. The backend and
 * device last for the whole test, so sign-in happens once and saved settings carry over from row
 * to row.
 */
#include "app/features/dashboard/domain/dashboard_period.h"
#include "app/features/feedback/domain/feedback_filters.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/ui/design/theme_mode.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/switch.h"
#include "support/app_run.h"
#include "support/fake_backend.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

// A checkable control worked through the action assistive technology offers does what a click
// does: a screen reader's "activate", voice control and switch access use that action, and Qt's
// action of a checkable button ("Toggle") checks it without a click. On the pages themselves,
// against the demo restaurant.
class TestAccessibleActions : public QObject
{
    Q_OBJECT

    PFakeBackend m_backend;
    // Kept across runs: open signs in only on the first run and expects each later run on this
    // device to reach a current restaurant without signing in.
    PAppRunTest::Device m_device;
    std::unique_ptr<PAppRunTest::AppRun> m_run;
    bool m_signedIn = false;

    // The application signed in, at `location`, once it shows what `ready` waits for.
    void open(const QString &location)
    {
        // Destroys the previous run before the next is built, so two application windows never
        // exist at once.
        m_run.reset();
        m_run = std::make_unique<PAppRunTest::AppRun>(m_backend, m_device, 1280, 900);
        if (!m_signedIn) {
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
            m_run->signIn(PAppRunTest::demoEmail, PAppRunTest::demoPassword);
            m_signedIn = true;
        }
        // Routes only once a restaurant is current, so the page opened below reads the demo
        // restaurant's rows.
        QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant().has_value(), 15000);
        m_run->router().go(location);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), location, 10000);
    }

    template<typename T>
    T *shown(const QString &objectName, const std::function<bool(T *)> &which = {}) const
    {
        return visibleChild<T>(m_run->window.get(), objectName, which);
    }

    // The value the dashboard's Total Feedback card shows.
    QString totalFeedback() const
    {
        QWidget *card = shown<QWidget>(u"dashboardTotalCard"_s);
        // Empty while the card or its value label is not yet built, which lets callers wait on a
        // non-empty result.
        const QLabel *value = card ? card->findChild<QLabel *>(u"dashboardOverviewValue"_s) : nullptr;
        return value ? value->text() : QString();
    }

    // Does the action named `action` of what assistive technology sees of `control` (its part
    // `part` where it paints parts), as a screen reader asks over the bus.
    static void act(QWidget *control, const QString &action, int part = -1)
    {
        QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(interface);
        // Parts are child indexes of the control's accessible interface; -1 keeps the control
        // itself.
        if (part >= 0)
            interface = interface->child(part);
        QVERIFY(interface && interface->actionInterface());
        // On failure the message lists the actions the interface does offer in place of the one
        // asked for.
        QVERIFY2(interface->actionInterface()->actionNames().contains(action),
                 qPrintable(interface->actionInterface()->actionNames().join(u", "_s)));
        interface->actionInterface()->doAction(action);
    }

private Q_SLOTS:
    // Seeded once for the whole test, so the backend's state carries across rows and runs.
    void initTestCase() { m_backend.seedDemo(); }
    void cleanup() { m_run.reset(); }

    void actionDoesWhatAClickDoes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("the feed's Stars chip \"1\"") << u"stars chip"_s;
        QTest::newRow("the dashboard's period \"All time\"") << u"period chip"_s;
        QTest::newRow("the weekly summary switch") << u"switch"_s;
        QTest::newRow("Appearance's segment \"Dark\"") << u"segment"_s;
    }
    void actionDoesWhatAClickDoes()
    {
        QFETCH(QString, control);
        // Toggle is what Qt gives a checkable button; the theme picker's segment is worked through
        // Press instead.
        const QString toggle = QAccessibleActionInterface::toggleAction();
        if (control == u"stars chip"_s) {
            open(u"/feedback"_s);
            FeedbackFeedPage *page = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((page = shown<FeedbackFeedPage>(u"feedbackFeedPage"_s)), 10000);
            // A loaded first page, so the one-star check later tells a filtered list apart from
            // one still empty.
            QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->rowCount() >= 20, 10000);
            QPushButton *filters = shown<QPushButton>(u"feedbackFiltersToggle"_s);
            QCOMPARE(filters->text(), u"Filters"_s);
            filters->click();
            const QString one = FeedbackRatingScopeX::name(FeedbackRatingScope::oneStar);
            PChip *chip = nullptr;
            // Matched by its filterValue property equal to the one-star scope's name, not by its
            // visible text.
            QTRY_VERIFY((chip = shown<PChip>(u"feedbackFilterChip"_s, [&one](PChip *c) { return c->property("filterValue") == one; })));
            // Two levels up must be the Stars section, so a chip with the same value in another
            // section is not the one acted on.
            QVERIFY(chip->parentWidget()->parentWidget()->objectName() == u"feedbackStarsSection"_s);
            act(chip, toggle);
            QVERIFY(chip->isChecked());
            // The list keeps only one-star cards, and the filters count it.
            const auto onlyOneStar = [page] {
                const PFeedbackListModel *model = page->listModel();
                if (model->rowCount() == 0)
                    return false;
                for (int row = 0; row < model->rowCount(); ++row) {
                    if (model->feedbackAt(row).rating() != 1)
                        return false;
                }
                return true;
            };
            QTRY_VERIFY_WITH_TIMEOUT(onlyOneStar(), 10000);
            // The toggle counts as one active filter in the button's text.
            QTRY_COMPARE(filters->text(), u"Filters (1)"_s);
            QVERIFY(chip->isChecked());
        } else if (control == u"period chip"_s) {
            open(u"/"_s);
            // The week's feedback first, a part of the restaurant's 260.
            QTRY_VERIFY_WITH_TIMEOUT(!totalFeedback().isEmpty(), 10000);
            // The default period must differ from All time, or the 260 awaited below would not
            // show that the chip acted.
            QVERIFY(totalFeedback() != u"260"_s);
            const QString allTime = DashboardPeriodX::name(FeedbackPeriodScope::all);
            PChip *chip = shown<PChip>(u"dashboardPeriodChip"_s, [&allTime](PChip *c) { return c->property("period") == allTime; });
            QVERIFY(chip);
            QCOMPARE(chip->text(), u"All time"_s);
            act(chip, toggle);
            QTRY_COMPARE_WITH_TIMEOUT(totalFeedback(), u"260"_s, 10000);
            QVERIFY(chip->isChecked());
        } else if (control == u"switch"_s) {
            open(u"/settings/notifications"_s);
            PSwitch *weekly = nullptr;
            // The switch is acted on only once it is both shown and enabled.
            QTRY_VERIFY_WITH_TIMEOUT((weekly = shown<PSwitch>(u"weeklySummarySwitch"_s)) && weekly->isEnabled(), 10000);
            // Its current saved value, whichever way the demo data sets it; the checks that follow
            // compare against it.
            const bool before = m_run->container->read(settingsNotifierProvider).value()->emailWeeklySummary();
            QCOMPARE(weekly->isChecked(), before);
            act(weekly, toggle);
            // Saved, and the switch shows what was saved.
            QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(settingsNotifierProvider).hasValue()
                                         && m_run->container->read(settingsNotifierProvider).value()->emailWeeklySummary() != before,
                                     10000);
            QTRY_COMPARE(weekly->isChecked(), !before);
            // Once: a second toggle saves it back.
            act(weekly, toggle);
            // Restores the seeded value, since the backend and its settings outlive this row.
            QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(settingsNotifierProvider).value()->emailWeeklySummary() == before, 10000);
            QTRY_COMPARE(weekly->isChecked(), before);
        } else if (control == u"segment"_s) {
            open(u"/settings/preferences"_s);
            // Starting from Light makes the change to Dark observable.
            m_run->setTheme(ThemeMode::Light);
            QWidget *picker = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((picker = shown<QWidget>(u"themeModePicker"_s)), 10000);
            // Part 2 is the segment the check below expects to select Dark.
            act(picker, QAccessibleActionInterface::pressAction(), 2);
            QTRY_COMPARE_WITH_TIMEOUT(m_run->container->read(themeModeNotifierProvider), ThemeMode::Dark, 10000);
            // Back to Light so no later run starts in the dark theme.
            m_run->setTheme(ThemeMode::Light);
        }
    }
};

P_TEST_MAIN(TestAccessibleActions)
#include "test_accessible_actions.moc"
