// The QR codes page of the running application with the demo owner's tables, in German, light and
// dark, on a wide (1280 × 820) and a narrow (400 × 800) window: a screenshot of each for the eye
// (<build>/screenshots/qr_codes/), and checks that the cards stay inside the window and that no
// label of the page is cut without its ellipsis.

#include "support/app_run.h"

#include "app/features/qr_codes/ui/qr_header.h"
#include "app/features/qr_codes/ui/qr_management_page.h"
#include "app/features/qr_codes/ui/table_qr_grid.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_mode.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "platform/errors/exceptions.h"

#include "support/build_paths.h"
#include "support/test_wait.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace PAppRunTest;
using namespace Qt::Literals::StringLiterals;

class TestQrPageScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_backend.seedDemo();
        m_run = std::make_unique<AppRun>(m_backend, m_device, 1280, 820);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 10000);
        m_run->signIn(demoEmail, demoPassword);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->shell() && m_run->currentRestaurant(), 15000);
        m_out = QDir(PBuildPaths::buildDirectory() + QStringLiteral("/screenshots/qr_codes"));
        QVERIFY(m_out.mkpath(u"."_s));
        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(settingsNotifierProvider).hasValue(), 10000);
        const auto set = PTestWait::settle(m_run->container->notifier(settingsNotifierProvider).updateLanguage(u"de_DE"_s));
        QVERIFY2(!set.error, qPrintable(PErrors::text(set.error)));
        QTRY_COMPARE(PLocalization::localeTag(m_run->container->read(localeNotifierProvider)), u"de-DE"_s);
        m_run->router().go(u"/qr-codes"_s);
        QTRY_COMPARE(m_run->location(), u"/qr-codes"_s);
    }

    void cleanupTestCase() { m_run.reset(); }

    void page_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        for (const QString &language : {u"de_DE"_s, u"en_US"_s}) {
            for (const bool dark : {false, true}) {
                QTest::addRow("wide %s %s", dark ? "dark" : "light", qPrintable(language)) << QSize(1280, 820) << dark << language;
                QTest::addRow("narrow %s %s", dark ? "dark" : "light", qPrintable(language)) << QSize(400, 800) << dark << language;
            }
        }
    }

    void page()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        if (PLocalization::localeTag(m_run->container->read(localeNotifierProvider)) != QString(language).replace(u'_', u'-')) {
            const auto set = PTestWait::settle(m_run->container->notifier(settingsNotifierProvider).updateLanguage(language));
            QVERIFY2(!set.error, qPrintable(PErrors::text(set.error)));
            QTRY_COMPARE(PLocalization::localeTag(m_run->container->read(localeNotifierProvider)), QString(language).replace(u'_', u'-'));
        }
        const ThemeMode mode = dark ? ThemeMode::Dark : ThemeMode::Light;
        if (m_run->container->read(themeModeNotifierProvider) != mode) {
            QVERIFY(!PTestWait::settle(m_run->container->notifier(themeModeNotifierProvider).setThemeMode(mode)).error);
            QTRY_COMPARE(PColors::isDark(m_run->app), dark);
        }
        m_run->window->resize(size);
        QRManagementPage *page = nullptr;
        QTRY_VERIFY((page = m_run->window->findChild<QRManagementPage *>()) && page->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!page->grid()->tables().isEmpty(), 10000);
        QTRY_COMPARE(page->header()->addButton()->text(), language == u"de_DE"_s ? u"Tisch hinzufügen"_s : u"Add Table"_s);
        QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));

        const QString file = m_out.filePath(u"%1_%2_%3.png"_s.arg(size.width() >= 960 ? u"wide"_s : u"narrow"_s,
                                                                    dark ? u"dark"_s : u"light"_s, language.left(2)));
        QVERIFY2(m_run->window->grab().save(file), qPrintable(file));
        P_VERIFY_LAYOUT(m_run->window.get());

        // Every card in view lies inside the page, side by side without overlapping.
        const QRect pageRect(page->mapTo(m_run->window.get(), QPoint(0, 0)), page->size());
        const QList<PTableQrCard *> cards = page->grid()->cards().values();
        QVERIFY(!cards.isEmpty());
        for (PTableQrCard *card : cards) {
            const QRect rect(card->mapTo(m_run->window.get(), QPoint(0, 0)), card->size());
            QVERIFY2(rect.left() >= pageRect.left() && rect.right() <= pageRect.right(),
                     qPrintable(u"card %1 leaves the page"_s.arg(card->labelWidget()->text())));
            for (PTableQrCard *other : cards) {
                if (other != card)
                    QVERIFY(!rect.intersects(QRect(other->mapTo(m_run->window.get(), QPoint(0, 0)), other->size())));
            }
        }
        // The header's buttons show their whole texts.
        for (QPushButton *button : {page->header()->addButton(), page->header()->addMultipleButton()}) {
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

private:
    PFakeBackend m_backend;
    Device m_device;
    std::unique_ptr<AppRun> m_run;
    QDir m_out;
};

P_TEST_MAIN(TestQrPageScreenshots)
#include "test_qr_page_screenshots.moc"
