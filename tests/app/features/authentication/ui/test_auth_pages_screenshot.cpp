/*
 * Renders each account page and saves every shot as a PNG in the build directory's screenshots
 * folder: three widths in both themes in English, two light widths in German. Each shot is also
 * checked for its layout, the page background, the form panel's surface and whether the hero
 * shows. One fixture serves the whole run: initTestCase starts the backend and a signed-out
 * container, and cleanupTestCase tears both down, so every page is built on that one container.
 * Each row sets its locale and theme; a scope guard puts English back even when a check fails.
 */
#include "auth_page_fixture.h"
#include "support/build_paths.h"

#include "app/features/authentication/ui/auth_frame.h"
#include "app/features/settings/ui/account/complete_email_change_page.h"
#include "app/features/authentication/ui/email_verification_page.h"
#include "app/features/authentication/ui/login_page.h"
#include "app/features/authentication/ui/password_reset_page.h"
#include "app/features/authentication/ui/register_page.h"
#include "app/features/settings/ui/account/verify_account_deletion_page.h"
#include "app/features/settings/ui/account/verify_email_change_page.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/design.h"
#include "app/ui/locale/localization_scope.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>

using namespace PAuthUiTest;

namespace {

QString screenshotPath(const QString &name)
{
    // mkpath creates the folder and any missing parents, so the first save has somewhere to go;
    // the name is appended unchanged.
    const QString folder = PBuildPaths::buildDirectory() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

} // namespace

// Every account page in the light and the dark theme, narrow and wide, written as PNG files
// for a look; each also checks the page background and where the hero panel is.
class TestAuthPagesScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_fx.initTestCase();
        m_fx.init();
    }

    void cleanupTestCase()
    {
        m_fx.cleanup();
        m_fx.cleanupTestCase();
    }

    void renders_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        // Each page gets two themes by three widths in English plus two German rows, eight rows
        // per page, 72 in all.
        const char *pages[] = {"login", "login_errors", "register", "verify_email", "password_reset",
                               "password_reset_link", "email_change", "complete_email_change", "delete_account"};
        for (const char *page : pages) {
            for (bool dark : {false, true}) {
                for (int width : {400, 800, 1280}) {
                    // Row names match the PNG names written below, e.g. auth_login_dark_800 and
                    // auth_login_light_400_de, so a failed row points to its file.
                    const QString name = QStringLiteral("auth_%1_%2_%3")
                                             .arg(QLatin1String(page), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(width);
                    QTest::newRow(qPrintable(name)) << QString::fromLatin1(page) << dark << width << QStringLiteral("en-US");
                }
            }
            // German, narrow and wide.
            for (int width : {400, 1280}) {
                const QString name = QStringLiteral("auth_%1_light_%2_de").arg(QLatin1String(page)).arg(width);
                QTest::newRow(qPrintable(name)) << QString::fromLatin1(page) << false << width << QStringLiteral("de-DE");
            }
        }
    }

    void renders()
    {
        QFETCH(QString, page);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, language);
        // The row's tag chooses the locale; the guard sets en-US back when the row ends, also
        // after a failed check.
        PLocalizationScope::setLocale(PLocale::fromTag(language));
        const auto english = qScopeGuard([] { PLocalizationScope::setLocale(PLocale(u"en", u"US")); });
        PTestContainer::design()->apply(dark);
        std::unique_ptr<QWidget> widget = make(page);
        widget->resize(width, 900);
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        // Submits the sign-in form as it stands, empty, so the shot shows the page after a submit.
        if (page == QLatin1String("login_errors")) {
            findRequired<QPushButton>(widget.get(), "loginSubmitButton")->click();
        }
        // Waits until the window has settled before its width is checked and the image grabbed.
        QTRY_VERIFY(PTestWindow::settled(widget.get()));
        // The page must take the row's width, down to 400, rather than grow past it.
        QCOMPARE(widget->width(), width);

        const QImage shot = widget->grab().toImage();
        P_VERIFY_LAYOUT(widget.get());
        const QString file = screenshotPath(QStringLiteral("auth_%1_%2_%3%4.png")
                                                .arg(page, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                .arg(width)
                                                .arg(language == QLatin1String("en-US") ? QString() : QStringLiteral("_de")));
        QVERIFY(shot.save(file));
        QVERIFY(QFileInfo(file).size() > 0);

        // The shot holds device pixels: a point of the widget is at its scale factor there.
        const auto colorAt = [&shot](QPoint point) {
            // The image is in device pixels: at a ratio of 2, widget point (3, 3) is read at (6,
            // 6).
            return shot.pixelColor((QPointF(point) * shot.devicePixelRatio()).toPoint());
        };
        QCOMPARE(colorAt(QPoint(3, 3)).rgb(), PColors::values(dark).pageBackground.rgb());
        auto *frame = widget->findChild<PAuthFrame *>();
        QVERIFY2(frame, "the page has no frame");
        // 960 is the frame's breakpoint: the 400 and 800 rows have no hero, the 1280 rows have
        // one.
        QCOMPARE(frame->isShowingHero(), width >= 960);
        QWidget *form = frame->formPanel();
        const QPoint formTop = form->mapTo(widget.get(), QPoint(0, 0));
        // 12 pixels in from the form panel's right edge and from its bottom, or from the window's
        // bottom when the panel reaches below it, so the point lies inside the shot.
        const QPoint inside(formTop.x() + form->width() - 12, qMin(formTop.y() + form->height(), widget->height()) - 12);
        QCOMPARE(colorAt(inside).rgb(), PColors::values(dark).panelSurface.rgb());
        if (width >= 960) {
            // The hero's gradient starts at its top left.
            QWidget *hero = frame->heroPanel();
            const QColor corner = colorAt(hero->mapTo(widget.get(), QPoint(40, 40)));
            // Checked 40 pixels in from the hero's corner: blue above 180, red below 60; the
            // colour's name is printed on failure.
            QVERIFY2(corner.blue() > 180 && corner.red() < 60, qPrintable(corner.name()));
        }
        PTestContainer::design()->apply(false);
    }

private:
    std::unique_ptr<QWidget> make(const QString &page)
    {
        // Both login rows use PLoginPage, and any name not matched falls through to the account
        // deletion page. The pages reached by a link get a location holding their path and, for
        // email change and deletion, a token.
        ProviderContainer &c = m_fx.container();
        if (page.startsWith(QLatin1String("login")))
            return std::make_unique<PLoginPage>(c, m_fx.navigation);
        if (page == QLatin1String("register"))
            return std::make_unique<PRegisterPage>(c, m_fx.navigation);
        if (page == QLatin1String("verify_email"))
            return std::make_unique<PEmailVerificationPage>(c, m_fx.navigation, QStringLiteral("owner@restaurant.example"));
        if (page == QLatin1String("password_reset"))
            return std::make_unique<PPasswordResetPage>(c, m_fx.navigation, PPasswordResetMode::request);
        if (page == QLatin1String("password_reset_link"))
            return std::make_unique<PPasswordResetPage>(c, m_fx.navigation, PPasswordResetMode::update,
                                                        location(QStringLiteral("/password-reset/update")));
        if (page == QLatin1String("email_change"))
            return std::make_unique<PVerifyEmailChangePage>(
                c, m_fx.navigation, location(QStringLiteral("/email-change"), {{QStringLiteral("token"), QStringLiteral("t")}}));
        if (page == QLatin1String("complete_email_change"))
            return std::make_unique<PCompleteEmailChangePage>(c, m_fx.navigation,
                                                              location(QStringLiteral("/complete-email-change")));
        return std::make_unique<PVerifyAccountDeletionPage>(
            c, m_fx.navigation, location(QStringLiteral("/verify-delete-account"), {{QStringLiteral("token"), QStringLiteral("t")}}));
    }

    Fixture m_fx;
};

P_TEST_MAIN(TestAuthPagesScreenshot)
#include "test_auth_pages_screenshot.moc"
