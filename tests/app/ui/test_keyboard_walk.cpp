#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/onboarding/ui/onboarding_page.h"
#include "app/features/settings/ui/sections/theme_mode_picker.h"
#include "app/ui/design/colors.h"
#include "app/ui/locale/locale_notifier.h"
#include "platform/widgets/reading_order.h"

#include "support/app_run.h"
#include "support/fake_backend.h"
#include "support/keyboard_walk.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// The application worked with the keyboard alone and heard through a screen reader, in a wide
// (1 280 px) and a narrow (400 px) window: every page is reached from the navigation or from the
// page before it by Tab, the arrows, Space and Enter; after each page change the focus is on
// something a screen reader names; and on every page Tab goes once round a ring of named stops
// that holds the navigation and every control the pointer works, and Shift+Tab goes back the same
// way (PKeyboardWalk).
class TestKeyboardWalk : public QObject
{
    Q_OBJECT

    // The name a screen reader says of what has the focus (the part the keyboard is on, for a
    // widget that paints its parts).
    static QString focusName()
    {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            return {};
        QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(focused);
        if (!interface)
            return {};
        if (QAccessibleInterface *part = interface->focusChild())
            interface = part;
        return interface->text(QAccessible::Name);
    }

private Q_SLOTS:
    void initTestCase() { m_backend.seedDemo(); }
    void cleanup() { m_run.reset(); }

    void accountPages_data() { widthRows(); }
    void accountPages()
    {
        QFETCH(int, width);
        PAppRunTest::Device device; // signed out
        open(device, width);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
        // The window opens on the first page's title.
        settle();
        QCOMPARE(focusName(), u"Welcome back"_s);
        checkPage();

        press(u"Register"_s, u"/register"_s);
        press(u"Login"_s, u"/login"_s);
        press(u"Forgot password"_s, u"/password-reset"_s);
        press(u"Back"_s, u"/login"_s);

        // Signing in from the keyboard leads to the dashboard.
        tabTo(u"Email"_s);
        QTest::keyClicks(QApplication::focusWidget(), PAppRunTest::demoEmail);
        tabTo(u"Password"_s);
        QTest::keyClicks(QApplication::focusWidget(), PAppRunTest::demoPassword);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/"_s, 20000);
        checkPage();
    }

    void shellPages_data() { widthRows(); }
    void shellPages()
    {
        QFETCH(int, width);
        signedIn(width);
        const bool wide = width >= 960;

        const QList<std::pair<QString, QString>> sections{{u"Feedback"_s, u"/feedback"_s},
                                                          {u"QR codes"_s, u"/qr-codes"_s},
                                                          {u"AI insights"_s, u"/insights"_s},
                                                          {u"Settings"_s, u"/settings"_s},
                                                          {u"Dashboard"_s, u"/"_s}};
        for (const auto &[section, location] : sections) {
            navigate(section, location, wide);
            checkPage();
            QVERIFY2(ringHoldsNavigation(wide), qPrintable(section));
        }

        // The feed's filters: the panel's chips, one choice per section.
        navigate(u"Feedback"_s, u"/feedback"_s, wide);
        press(u"Filters"_s, u"/feedback"_s);
        QTRY_VERIFY(visible(u"feedbackSentimentSection"_s));
        checkPage();

        // A card of the feed, opened with Enter: in the pane beside the list, or on a page of its
        // own and back to the list, where the keyboard was.
        QWidget *list = m_run->window->findChild<QWidget *>(u"feedbackFeedList"_s);
        QVERIFY(list);
        tabTo([list](const QString &) { return QApplication::focusWidget() == list; });
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(wide ? m_run->location().startsWith(u"/feedback?id="_s)
                                      : m_run->location().startsWith(u"/feedback/"_s),
                                 10000);
        checkPage();
        if (!wide) {
            press(u"Back"_s, u"/feedback"_s);
            QCOMPARE(QApplication::focusWidget(), list);
        }

        // Each settings page and back to the list; the language dialog of the preferences.
        navigate(u"Settings"_s, u"/settings"_s, wide);
        for (const auto &[row, location] : QList<std::pair<QString, QString>>{{u"Restaurants"_s, u"/settings/restaurants"_s},
                                                                                {u"Notifications"_s, u"/settings/notifications"_s},
                                                                                {u"Preferences"_s, u"/settings/preferences"_s},
                                                                                {u"Account"_s, u"/settings/account"_s},
                                                                                {u"Help & legal"_s, u"/settings/help"_s}}) {
            press(row, location);
            if (location == u"/settings/preferences"_s)
                languageDialog();
            if (location == u"/settings/help"_s) {
                press(u"App info"_s, u"/settings/help/app-info"_s);
                press(u"Back"_s, u"/settings/help"_s);
            }
            press(u"Back"_s, u"/settings"_s);
        }

        // A summary of the insights: its pane beside the list, or its own page.
        navigate(u"AI insights"_s, u"/insights"_s, wide);
        tabTo([](const QString &name) { return name.contains(u"guests left feedback"_s); });
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->location().startsWith(u"/insights/"_s), 10000);
        checkPage();
        if (!wide)
            press(u"Back"_s, u"/insights"_s);

        // The QR codes' designer, from the export menu.
        navigate(u"QR codes"_s, u"/qr-codes"_s, wide);
        tabTo(u"Export all QR codes"_s);
        // The menu runs an event loop of its own while it is open: its first item is chosen from
        // inside it, with the keys.
        chooseFirstMenuItem();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(visible(u"qrDesignerPage"_s), 10000);
        // The offscreen platform leaves no window active after a menu closes, where a window
        // manager gives the keyboard back to the window under it.
        m_run->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
        checkPage();
    }

    // The feed narrow, each card deleted in turn from its own page with the keys alone: back on the
    // list the keyboard is on the card in the deleted one's place, and after the last card where
    // reading the page starts, not on the emptied list.
    void narrowDeleteToTheLastCard()
    {
        const QString email = PFakeBackend::uniqueEmail(u"keys-delete"_s);
        const QString token = m_backend.createOwnerWithTable(email, u"secret-123"_s, u"Fjord"_s);
        QVERIFY(!m_backend.guestFeedback(token, 2, u"The soup came cold"_s).isEmpty());
        QVERIFY(!m_backend.guestFeedback(token, 5, u"A lovely evening"_s).isEmpty());
        PAppRunTest::Device device;
        open(device, 400);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
        m_run->signIn(email, u"secret-123"_s);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant().has_value(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/"_s, 15000);
        settle();
        navigate(u"Feedback"_s, u"/feedback"_s, false);
        auto *list = m_run->window->findChild<PFeedbackFeedView *>(u"feedbackFeedList"_s);
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->cardCount(), 2, 10000);

        for (int left = 2; left > 0; --left) {
            tabTo([list](const QString &) { return QApplication::focusWidget() == list; });
            const int row = list->currentRow();
            QVERIFY(row >= 0);
            const QString deleted = list->cardSpokenText(row);
            const QString other = left > 1 ? list->cardSpokenText(1 - row) : QString();
            QTest::keyClick(list, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(m_run->location().startsWith(u"/feedback/"_s), 10000);
            checkPage();
            tabTo(u"Delete feedback"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = qobject_cast<QDialog *>(QApplication::activeWindow())));
            for (int i = 0; i < 10 && focusName() != u"Delete"_s; ++i)
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
            QCOMPARE(focusName(), u"Delete"_s);
            // Where the keyboard rests in the window from here on (still there when the event loop
            // comes back: what a screen reader then finds focused), and what a reader says of it.
            const auto rested = std::make_shared<QList<std::pair<QPointer<QWidget>, QString>>>();
            const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this, [this, rested](QWidget *, QWidget *now) {
                if (!now || now->window() != m_run->window.get())
                    return;
                QTimer::singleShot(0, this, [rested, focused = QPointer<QWidget>(now)] {
                    if (focused && QApplication::focusWidget() == focused)
                        rested->append({focused, focusName()});
                });
            });
            const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QTRY_VERIFY(!dialog->isVisible());
            // As a window manager gives the window under a closed dialog the keyboard again.
            m_run->window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/feedback"_s, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(list->cardCount(), left - 1, 10000);
            settle();
            disconnect(watch);
            // Neither the deleted card nor, once none is left, the list on the way.
            QVERIFY(!rested->isEmpty());
            for (const auto &[widget, name] : std::as_const(*rested)) {
                QVERIFY2(name != deleted, qPrintable(name));
                QVERIFY2(left > 1 || widget != list, qPrintable(name));
            }
            checkPage();
            if (left > 1) {
                QCOMPARE(QApplication::focusWidget(), list);
                QCOMPARE(focusName(), other);
            } else {
                QWidget *page = m_run->window->findChild<QWidget *>(u"feedbackFeedPage"_s);
                QVERIFY(page);
                QVERIFY(QApplication::focusWidget() != list);
                QCOMPARE(QApplication::focusWidget(), PReadingOrder::landing(page));
            }
        }
    }

    // The appearance from the keys: each arrow moves the keyboard and the checked segment at once,
    // before the window changes its theme (what a screen reader is told of each step comes with
    // the key), and the theme the arrows rest on is stored and shown, once.
    void appearanceByArrows_data() { widthRows(); }
    void appearanceByArrows()
    {
        QFETCH(int, width);
        signedIn(width);
        m_run->setTheme(ThemeMode::Light);
        navigate(u"Settings"_s, u"/settings"_s, width >= 960);
        press(u"Preferences"_s, u"/settings/preferences"_s);
        auto *picker = m_run->window->findChild<PThemeModePicker *>(u"themeModePicker"_s);
        QVERIFY(picker);
        tabTo([picker](const QString &) { return QApplication::focusWidget() == picker; });
        QCOMPARE(focusName(), u"Light"_s);
        QList<ThemeMode> stored;
        const ProviderSubscription changes =
            m_run->container->listen(themeModeNotifierProvider, [&stored](const ThemeMode &mode) { stored.append(mode); });
        const QList<std::pair<Qt::Key, QString>> steps{{Qt::Key_Right, u"Dark"_s}, {Qt::Key_Right, u"System"_s}, {Qt::Key_Left, u"Dark"_s}};
        for (const auto &[key, reached] : steps) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QCOMPARE(QApplication::focusWidget(), picker);
            QCOMPARE(focusName(), reached);
            QAccessibleInterface *segment = QAccessible::queryAccessibleInterface(picker)->focusChild();
            QVERIFY(segment && segment->state().checked);
            QVERIFY(!PColors::isDark(m_run->app));
        }
        QCOMPARE(stored, QList<ThemeMode>());
        QTRY_VERIFY(PColors::isDark(m_run->app));
        QCOMPARE(stored, QList<ThemeMode>{ThemeMode::Dark});
        QCOMPARE(focusName(), u"Dark"_s);
        checkPage();
        m_run->setTheme(ThemeMode::Light);
    }

    // A new owner's onboarding, step by step.
    void onboarding_data() { widthRows(); }
    void onboarding()
    {
        QFETCH(int, width);
        PAppRunTest::Device device;
        const QString email = PFakeBackend::uniqueEmail(u"keys"_s);
        m_backend.createOwner(email, u"secret-123"_s);
        open(device, width);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
        m_run->signIn(email, u"secret-123"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/onboarding"_s, 15000);
        QTRY_VERIFY(visible(u"onboardingPage"_s));
        checkPage();
        // The first step puts the keyboard into its field; Continue leads to the tables.
        QCOMPARE(QApplication::focusWidget()->objectName(), u"onboardingNameField"_s);
        QTest::keyClicks(QApplication::focusWidget(), u"Trattoria"_s);
        tabTo(u"Continue"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(visible(u"onboardingTablesStep"_s));
        checkPage();
    }

private:
    static void widthRows()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280;
        QTest::newRow("400") << 400;
    }

    void open(const PAppRunTest::Device &device, int width)
    {
        m_run.reset();
        m_run = std::make_unique<PAppRunTest::AppRun>(m_backend, device, width, 820);
        m_run->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
    }

    void signedIn(int width)
    {
        open(m_device, width);
        if (!m_signedIn) {
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 15000);
            m_run->signIn(PAppRunTest::demoEmail, PAppRunTest::demoPassword);
            m_signedIn = true;
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_run->currentRestaurant().has_value(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/"_s, 15000);
        settle();
    }

    bool visible(const QString &objectName) const
    {
        const QList<QWidget *> found = m_run->window->findChildren<QWidget *>(objectName);
        return std::any_of(found.begin(), found.end(), [](const QWidget *widget) { return widget->isVisible(); });
    }

    // Until what the screen shows stays still: no spinner turns, no layout is pending.
    void settle()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(PTestWindow::settled(m_run->window.get()), qPrintable(runningAnimations()), 20000);
    }

    // The widgets whose animations still run, for a failure's message.
    QString runningAnimations() const
    {
        QStringList running;
        for (const QAbstractAnimation *animation : m_run->window->findChildren<QAbstractAnimation *>()) {
            if (animation->state() != QAbstractAnimation::Running)
                continue;
            const QObject *owner = animation->parent();
            running << (owner ? QString::fromLatin1(owner->metaObject()->className()) + u'/' + owner->objectName() : u"?"_s);
        }
        return u"still animating: "_s + running.join(u", "_s);
    }

    // The shown page: the focus on something named, and its ring whole.
    void checkPage()
    {
        settle();
        const QString focusFault = PKeyboardWalk::focusProblem(m_run->window.get());
        QVERIFY2(focusFault.isEmpty(), qPrintable(m_run->location() + u": "_s + focusFault));
        const QStringList problems = PKeyboardWalk::problems(m_run->window.get());
        QVERIFY2(problems.isEmpty(), qPrintable(m_run->location() + u":\n"_s + problems.join(u'\n')));
    }

    // Tab until the focus is on what a screen reader names so; fails after a whole round.
    void tabTo(const std::function<bool(const QString &)> &wanted)
    {
        QWidget *window = m_run->window.get();
        QStringList passed;
        for (int i = 0; i < 400 && !wanted(focusName()); ++i) {
            passed.append(focusName());
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            PTestWindow::layOut();
        }
        QVERIFY2(wanted(focusName()), qPrintable(u"not in the ring: "_s + passed.join(u" | "_s)));
    }
    void tabTo(const QString &name)
    {
        tabTo([&name](const QString &spoken) { return spoken == name; });
    }

    // Tab to the control named `name`, press Space and wait for `location`; checks the page.
    void press(const QString &name, const QString &location)
    {
        tabTo(name);
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), location, 15000);
        checkPage();
    }

    // Opens a section from the navigation: the sidebar's row (wide), or the bottom bar's
    // destination, reached with the arrows (narrow).
    void navigate(const QString &section, const QString &location, bool wide)
    {
        if (wide) {
            tabTo(section);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        } else {
            QWidget *bar = m_run->window->findChild<QWidget *>(u"bottomNavigationBar"_s);
            QVERIFY(bar);
            tabTo([bar](const QString &) { return QApplication::focusWidget() == bar; });
            QTest::keyClick(bar, Qt::Key_Home);
            for (int i = 0; i < 5 && focusName() != section; ++i)
                QTest::keyClick(bar, Qt::Key_Right);
            QCOMPARE(focusName(), section);
            QTest::keyClick(bar, Qt::Key_Return);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), location, 15000);
        settle();
    }

    // Whether the ring holds the navigation: the sidebar's five rows, or the bottom bar.
    bool ringHoldsNavigation(bool wide)
    {
        const QList<QWidget *> stops = PKeyboardWalk::ring(m_run->window.get());
        if (!wide)
            return stops.contains(m_run->window->findChild<QWidget *>(u"bottomNavigationBar"_s));
        for (int i = 0; i < 5; ++i) {
            if (!stops.contains(m_run->window->findChild<QWidget *>(u"sidebarDestination%1"_s.arg(i))))
                return false;
        }
        return true;
    }

    // Once a menu pops up from the keyboard it starts on its first item: Return chooses it.
    static void chooseFirstMenuItem()
    {
        QTimer::singleShot(10, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->activeAction()) {
                chooseFirstMenuItem();
                return;
            }
            if (menu->activeAction() != menu->actions().constFirst()) {
                QTest::qFail("the menu did not start on its first item", __FILE__, __LINE__);
                menu->close();
                return;
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
    }

    // The language dialog of the preferences: named focus and a whole ring; Escape closes it.
    void languageDialog()
    {
        tabTo(u"Change"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QDialog *>(QApplication::activeWindow())));
        QTRY_VERIFY(PTestWindow::settled(dialog));
        P_VERIFY_FOCUS_NAMED(dialog);
        P_VERIFY_KEYBOARD(dialog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
        // As a window manager gives the window under a closed dialog the keyboard again.
        m_run->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_run->window.get()));
        P_VERIFY_FOCUS_NAMED(m_run->window.get());
    }

    PFakeBackend m_backend;
    PAppRunTest::Device m_device;
    std::unique_ptr<PAppRunTest::AppRun> m_run;
    bool m_signedIn = false;
};

P_TEST_MAIN(TestKeyboardWalk)
#include "test_keyboard_walk.moc"
