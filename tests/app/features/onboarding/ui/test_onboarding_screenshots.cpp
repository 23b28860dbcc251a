// The onboarding steps of the running application for a new owner, in German, light and dark, at
// 959 and 960 pixels: a screenshot of each for the eye (<build>/screenshots/onboarding/), and
// checks that the card stays inside the window and every button shows its whole text.

#include "support/app_run.h"

#include "app/features/onboarding/ui/onboarding_launch_step.h"
#include "app/features/onboarding/ui/onboarding_name_step.h"
#include "app/features/onboarding/ui/onboarding_page.h"
#include "app/features/onboarding/ui/onboarding_tables_step.h"
#include "app/features/onboarding/ui/setup_frame.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_mode.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "app/ui/locale/localization_scope.h"

#include "support/build_paths.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace PAppRunTest;
using namespace Qt::Literals::StringLiterals;

// One AppRun serves every steps() row, and each row continues from the state the previous row
// left. The rows are ordered step by step because the page is only ever moved forward.
class TestOnboardingScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Creates a new owner, starts the application with German selected, signs in, and waits for
    // the onboarding page.
    void initTestCase()
    {
        QVERIFY(PDesign::registerFonts());
        m_out = QDir(PBuildPaths::buildDirectory() + u"/screenshots/onboarding"_s);
        QVERIFY(m_out.mkpath(u"."_s));
        // The preference is set before AppRun is built, so the application starts in German.
        m_device.preferences->values.insert(u"app_language"_s, u"de-DE"_s);
        const QString email = PFakeBackend::uniqueEmail(u"shots"_s);
        m_backend.createOwner(email, u"secret-123"_s);
        m_run = std::make_unique<AppRun>(m_backend, m_device, 960, 820);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 10000);
        m_run->signIn(email, u"secret-123"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/onboarding"_s, 15000);
        // The assignment inside the condition lets QTRY repeat the lookup until the page exists
        // and is visible.
        QTRY_VERIFY((m_page = m_run->window->findChild<OnboardingPage *>()) && m_page->isVisible());
        QTRY_COMPARE(PLocalization::localeTag(m_run->container->read(localeNotifierProvider)), u"de-DE"_s);
    }

    void cleanupTestCase()
    {
        // The application is destroyed before the process-wide locale is reset to en-US.
        m_run.reset();
        PLocalizationScope::setLocale(PLocale(u"en", u"US"));
    }

    // 3 steps times 2 themes times 4 widths gives 24 rows. They are named like "step 2 960 dark"
    // and grouped step by step.
    void steps_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (const int step : {0, 1, 2}) {
            for (const bool dark : {false, true}) {
                for (const int width : {400, 959, 960, 1280})
                    QTest::addRow("step %d %d %s", step + 1, width, dark ? "dark" : "light") << step << width << dark;
            }
        }
    }

    void steps()
    {
        QFETCH(int, step);
        QFETCH(int, width);
        QFETCH(bool, dark);
        const ThemeMode mode = dark ? ThemeMode::Dark : ThemeMode::Light;
        // The theme is changed only when it differs. The wait then lasts until the palette
        // actually reports the new darkness.
        if (m_run->container->read(themeModeNotifierProvider) != mode) {
            QVERIFY(!PTestWait::settle(m_run->container->notifier(themeModeNotifierProvider).setThemeMode(mode)).error);
            QTRY_COMPARE(PColors::isDark(m_run->app), dark);
        }
        m_run->window->resize(width, 820);
        // Into the step as the owner gets there.
        if (step == 1 && m_page->shownStep() == 0) {
            QTest::keyClicks(m_page->nameStep()->field(), u"Gasthaus Zur Linde"_s);
            QTest::mouseClick(m_page->nameStep()->continueButton(), Qt::LeftButton);
        } else if (step == 2 && m_page->shownStep() == 1) {
            QTest::mouseClick(m_page->tablesStep()->continueButton(), Qt::LeftButton);
        }
        QTRY_COMPARE(m_page->shownStep(), step);
        QTRY_VERIFY(PTestWindow::settled(m_run->window.get())); // the slide between the steps has ended
        // A few more event passes let queued work finish after the slide, before anything is
        // measured or grabbed.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        // 959 pixels must hide the side panel and 960 must show it. Of the widths, 400 hides it
        // and 1280 shows it.
        QCOMPARE(m_page->frame()->isShowingSidePanel(), width >= 960);

        // For example, step2_960_dark_de.png.
        const QString file = m_out.filePath(u"step%1_%2_%3_de.png"_s.arg(step + 1).arg(width).arg(dark ? u"dark"_s : u"light"_s));
        QVERIFY2(m_run->window->grab().save(file), qPrintable(file));
        P_VERIFY_LAYOUT(m_run->window.get());

        const QRect window = m_run->window->rect();
        // The card's top-left is mapped into window coordinates while its size is kept, so both
        // rectangles share one coordinate system.
        const QRect card(m_page->frame()->card()->mapTo(m_run->window.get(), QPoint(0, 0)), m_page->frame()->card()->size());
        QVERIFY2(card.left() >= window.left() && card.right() <= window.right(), "the card leaves the window");
        // Each visible button with text must be at least as wide as its size hint. A failure
        // reports that button's text.
        for (QPushButton *button : m_page->findChildren<QPushButton *>()) {
            if (button->isVisible() && !button->text().isEmpty())
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

    // The three steps in English, narrow and wide: every text whole, every control within reach.
    void stepsInEnglish_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("400") << 400;
        QTest::newRow("1280") << 1280;
    }
    // This destroys the shared application, so nothing after it can use m_run. Each row builds its
    // own device, owner and application at the row's width.
    void stepsInEnglish()
    {
        QFETCH(int, width);
        m_run.reset(); // one application at a time
        // The page belonged to the destroyed window.
        m_page = nullptr;
        Device device;
        device.preferences->values.insert(u"app_language"_s, u"en-US"_s);
        const QString email = PFakeBackend::uniqueEmail(u"english"_s);
        m_backend.createOwner(email, u"secret-123"_s);
        AppRun run(m_backend, device, width, 820);
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), u"/login"_s, 10000);
        run.signIn(email, u"secret-123"_s);
        OnboardingPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = run.window->findChild<OnboardingPage *>()) && page->isVisible(), 15000);
        QTRY_COMPARE(PLocalization::localeTag(run.container->read(localeNotifierProvider)), u"en-US"_s);
        // The fresh application always starts at the first step, so the clicks run without
        // checking the current step.
        for (int step = 0; step < 3; ++step) {
            if (step == 1) {
                QTest::keyClicks(page->nameStep()->field(), u"Gasthaus Zur Linde"_s);
                QTest::mouseClick(page->nameStep()->continueButton(), Qt::LeftButton);
            } else if (step == 2) {
                QTest::mouseClick(page->tablesStep()->continueButton(), Qt::LeftButton);
            }
            QTRY_COMPARE(page->shownStep(), step);
            QTRY_VERIFY(PTestWindow::settled(run.window.get()));
            const QString file = m_out.filePath(u"step%1_%2_light_en.png"_s.arg(step + 1).arg(width));
            QVERIFY2(run.window->grab().save(file), qPrintable(file));
            P_VERIFY_LAYOUT(run.window.get());
        }
    }

private:
    PFakeBackend m_backend;
    Device m_device;
    std::unique_ptr<AppRun> m_run;
    OnboardingPage *m_page = nullptr;
    QDir m_out;
};

P_TEST_MAIN(TestOnboardingScreenshots)
#include "test_onboarding_screenshots.moc"
