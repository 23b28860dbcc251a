// The card designer in the running application against the local backend, with the demo owner's
// tables: every export of the QR codes page opens it above the shell, its result runs the export
// (files through the fake save panel, prints through the fake printer) and stores the design as
// the restaurant's default. Screenshots of the designer in German, light and dark, at 1280 and 400
// px go to <build>/screenshots/qr_designer/.
#include "support/app_run.h"
#include "app/features/app/ui/shell_page.h"
#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/qr_codes/ui/designer/qr_designer_page.h"
#include "app/features/qr_codes/ui/designer/qr_designer_preview.h"
#include "app/features/qr_codes/ui/qr_header.h"
#include "app/features/qr_codes/ui/qr_management_page.h"
#include "app/features/settings/domain/settings_providers.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_mode.h"
#include "app/ui/locale/locale_notifier.h"
#include "app/ui/locale/localization.h"
#include "platform/plugins/plugin_registry.h"
#include "platform/widgets/collapsible_section.h"
#include "platform/widgets/labelled_slider.h"
#include "platform/widgets/toast_messenger.h"
#include "platform/widgets/toast.h"
#include "tests/platform/qr/qr_decode.h"

#include "support/build_paths.h"
#include "support/fake_file_dialog_plugin.h"
#include "support/fake_printing_plugin.h"
#include "support/test_wait.h"
#include "support/layout_check.h"
#include "support/test_main.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <poppler/qt6/poppler-qt6.h>

using namespace PAppRunTest;
using namespace Qt::Literals::StringLiterals;

// Every slot shares one running application and runs in declaration order, each relying on what
// the earlier one left: imagesPrintAndCancel expects the smooth-brand default that saveAllAsPdf
// stores, and screenshots cancels any designer still open.
class TestQrDesignerE2e : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Registers the fake save panel and printer before the AppRun is created, then signs in as the
    // demo owner, opens /qr-codes and keeps a copy of the loaded tables as the expected set for
    // every slot.
    void initTestCase()
    {
        // If the backend does not start, the whole test stops with the launcher's own error text.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_dialogs = std::make_shared<PFakeFileDialogPlugin>();
        m_printer = std::make_shared<PFakePrintingPlugin>();
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PFileDialogPlugin::pluginName), m_dialogs);
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PPrintingPlugin::pluginName), m_printer);
        m_run = std::make_unique<AppRun>(m_server, m_device, 1280, 820);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), u"/login"_s, 10000);
        m_run->signIn(demoEmail, demoPassword);
        // Both the shell and a current restaurant are needed; navigating earlier would open the QR
        // page with no restaurant's tables.
        QTRY_VERIFY_WITH_TIMEOUT(m_run->shell() && m_run->currentRestaurant(), 15000);
        m_run->router().go(u"/qr-codes"_s);
        // The assignment sits inside the condition, so each poll searches again until the page
        // exists and shows; m_page then stays set for the later slots.
        QTRY_VERIFY_WITH_TIMEOUT((m_page = m_run->window->findChild<QRManagementPage *>()) && m_page->isVisible(), 10000);
        // The tables are read only once the provider holds a value, because reading earlier would
        // dereference an empty result.
        QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(qrCodeNotifierProvider).hasValue(), 10000);
        m_tables = *m_run->container->read(qrCodeNotifierProvider).value();
        // With no tables, the link and file-count comparisons below would pass while checking
        // nothing.
        QVERIFY(!m_tables.isEmpty());
    }

    void cleanupTestCase()
    {
        // The application is torn down before the registry is cleared, so the plugins are still
        // registered while it closes.
        m_run.reset();
        PPluginRegistry::instance().clear();
    }

    // "Save all as PDF": the designer covers the shell; two copies of a template give one PDF of
    // 2 × tables cards, each scanning to its table's link; the design becomes the one default.
    void saveAllAsPdf()
    {
        // Set before the designer opens, so the fake save panel answers the export with this path
        // inside m_dir.
        m_dialogs->savePath = m_dir.filePath(u"all.pdf"_s);
        PQrDesignerPage *designer = openDesigner(u"qrBulkAction_saveAllPdf"_s);
        QVERIFY(designer);
        QVERIFY(!m_run->shell()->isVisible());
        // "Covers the shell" here means the shell is hidden and the designer spans the full window
        // width.
        QCOMPARE(designer->width(), m_run->window->width());
        QTest::mouseClick(designer->findChild<QWidget *>(u"qrDesignerTemplate-smooth-brand"_s), Qt::LeftButton);
        auto *copies = designer->findChild<PLabelledSlider *>(u"qrDesignerCopies"_s);
        // The slider works in positions rather than counts, so positionOf maps the count 2 to its
        // position.
        copies->slider()->setValue(copies->positionOf(2));
        QCOMPARE(designer->state().copyCount(), 2);
        QTest::mouseClick(designer->findChild<QPushButton *>(u"qrDesignerSubmit"_s), Qt::LeftButton);
        // The export runs asynchronously; the toast is its only visible sign of completion, so the
        // wait allows up to 15 s.
        QTRY_COMPARE_WITH_TIMEOUT(toastText(), u"File saved."_s, 15000);
        QVERIFY(m_run->shell()->isVisible());

        QFile file(*m_dialogs->savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto document = Poppler::Document::loadFromData(file.readAll());
        QVERIFY(document);
        QStringList read;
        // Every page is rendered and every code on it decoded, so the check does not depend on how
        // the cards are laid out across pages.
        for (int page = 0; page < document->numPages(); ++page) {
            for (const PDecodedQr &code : PQrDecode::decodeAll(document->page(page)->renderToImage(150, 150), 100))
                read.append(code.text);
        }
        QStringList links;
        const QUrl base = m_run->container->read(guestFeedbackBaseUrlProvider);
        for (const TableModel &table : m_tables)
            links << table.qrUrl(base) << table.qrUrl(base);
        read.sort();
        // Both lists are sorted so that card order does not matter, while duplicates still count.
        links.sort();
        QCOMPARE(read, links);

        // The default design is stored after the export, asynchronously; an empty record list
        // means it has not arrived yet.
        QTRY_VERIFY_WITH_TIMEOUT(!designState().records.isEmpty(), 10000);
        int defaults = 0;
        for (const PQrCodeDesignRecord &record : designState().records)
            defaults += record.isDefault() ? 1 : 0;
        // Exactly one record may carry the default flag.
        QCOMPARE(defaults, 1);
        QCOMPARE(designState().activeDesign.templateId(), u"smooth-brand"_s);
    }

    void imagesPrintAndCancel()
    {
        // The folder is removed when the slot returns, so image files do not pile up between runs.
        QTemporaryDir folder;
        m_dialogs->folder = folder.path();
        PQrDesignerPage *designer = openDesigner(u"qrBulkAction_saveAllImages"_s);
        QVERIFY(designer);
        // The saved default design is where the designer starts.
        QCOMPARE(designer->state().selectedDesign().templateId(), u"smooth-brand"_s);
        QTest::mouseClick(designer->findChild<QPushButton *>(u"qrDesignerSubmit"_s), Qt::LeftButton);
        // Expects one image file per table.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder.path()).entryList(QDir::Files).size(), m_tables.size(), 15000);

        designer = openDesigner(u"qrBulkAction_printAll"_s);
        QVERIFY(designer);
        QTest::mouseClick(designer->findChild<QPushButton *>(u"qrDesignerSubmit"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_printer->jobNames.size(), 1, 15000);
        // A single job is named "QR codes" when there are several tables, and after the only
        // table's label otherwise.
        QCOMPARE(m_printer->jobNames.first(), m_tables.size() > 1 ? u"QR codes"_s : m_tables.first().label());

        // The count is taken beforehand so that any save caused by Cancel would show up as a
        // difference.
        const int written = m_dialogs->saveCalls.size();
        designer = openDesigner(u"qrBulkAction_saveAllPdf"_s);
        QVERIFY(designer);
        QTest::mouseClick(designer->findChild<QPushButton *>(u"qrDesignerCancel"_s), Qt::LeftButton);
        // Cancel must destroy the designer, not just hide it; findChild would still find a hidden
        // one.
        QTRY_VERIFY(!m_run->window->findChild<PQrDesignerPage *>());
        QTest::qWait(100); // a fixed wait: nothing is saved in it
        QCOMPARE(m_dialogs->saveCalls.size(), written);
    }

    void screenshots_data()
    {
        // Four rows: 1280 and 400 px, each in light and dark.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            QTest::addRow("1280 %s", dark ? "dark" : "light") << 1280 << dark;
            QTest::addRow("400 %s", dark ? "dark" : "light") << 400 << dark;
        }
    }

    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // A designer left open by an earlier row or slot is cancelled first, so the one opened
        // below is fresh.
        if (auto *left = m_run->window->findChild<PQrDesignerPage *>())
            QTest::mouseClick(left->findChild<QPushButton *>(u"qrDesignerCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!m_run->window->findChild<PQrDesignerPage *>());
        // German is set only once; later rows already find de-DE and skip the settings round trip.
        if (PLocalization::localeTag(m_run->container->read(localeNotifierProvider)) != u"de-DE"_s) {
            QTRY_VERIFY_WITH_TIMEOUT(m_run->container->read(settingsNotifierProvider).hasValue(), 10000);
            const auto set =
                PTestWait::settle(m_run->container->notifier(settingsNotifierProvider).updateLanguage(u"de_DE"_s));
            QVERIFY(!set.error);
            QTRY_COMPARE(PLocalization::localeTag(m_run->container->read(localeNotifierProvider)), u"de-DE"_s);
        }
        // Waits until the page shows its German text, so the screenshot is not taken
        // mid-translation.
        QTRY_COMPARE(m_page->header()->addButton()->text(), u"Tisch hinzufügen"_s);
        const ThemeMode mode = dark ? ThemeMode::Dark : ThemeMode::Light;
        // The theme is changed only when it differs, and the check waits until the application
        // reports the requested darkness.
        if (m_run->container->read(themeModeNotifierProvider) != mode) {
            QVERIFY(!PTestWait::settle(m_run->container->notifier(themeModeNotifierProvider).setThemeMode(mode)).error);
            QTRY_COMPARE(PColors::isDark(m_run->app), dark);
        }
        m_run->window->resize(width, 820);
        PQrDesignerPage *designer = openDesigner(u"qrBulkAction_saveAllPdf"_s);
        QVERIFY(designer);
        QCOMPARE(m_run->window->width(), width);
        // The wide layout begins at 900 px, so the 1280 rows are wide and the 400 rows narrow.
        QCOMPARE(designer->isWideLayout(), width >= 900);
        QTRY_COMPARE(designer->findChild<QPushButton *>(u"qrDesignerCancel"_s)->text(), u"Abbrechen"_s);
        // A toast left by an earlier export (in English) is not part of the picture.
        if (PToastMessenger *messenger = PToastMessenger::find(m_run->window.get())) {
            messenger->hideCurrent();
            QTRY_VERIFY(!messenger->current() && !messenger->pending());
        }
        // Open every section for the picture.
        for (const QString &name : {u"qrDesignerFrame"_s, u"qrDesignerQrCode"_s, u"qrDesignerText"_s})
            designer->findChild<PCollapsibleSection *>(name)->setExpanded(true);
        // The grab waits until the window has settled after the sections opened.
        QTRY_VERIFY(PTestWindow::settled(m_run->window.get()));
        QDir out(PBuildPaths::buildDirectory() + u"/screenshots/qr_designer"_s);
        QVERIFY(out.mkpath(u"."_s));
        // For example, width 400 in dark mode gives designer_400_dark_de.png.
        const QString stem = u"designer_%1_%2_de"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s);
        QVERIFY(m_run->window->grab().save(out.filePath(stem + u".png"_s)));
        // The layout is checked after the grab, so the picture is saved even when the check fails.
        P_VERIFY_LAYOUT(m_run->window.get());

        // Full screen, zoomed in twice, then Escape.
        designer->togglePreviewFullscreen();
        // Both conditions are checked because the full-screen preview may not exist yet.
        QTRY_VERIFY(designer->fullscreenPreview() && designer->fullscreenPreview()->isVisible());
        designer->fullscreenPreview()->zoomIn();
        designer->fullscreenPreview()->zoomIn();
        QVERIFY(m_run->window->grab().save(out.filePath(stem + u"_fullscreen.png"_s)));
        P_VERIFY_LAYOUT(m_run->window.get());
        // Escape leaves full screen only; the designer stays open until Cancel below.
        QTest::keyClick(designer->fullscreenPreview(), Qt::Key_Escape);
        QVERIFY(!designer->isPreviewFullscreen());
        QTest::mouseClick(designer->findChild<QPushButton *>(u"qrDesignerCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!m_run->window->findChild<PQrDesignerPage *>());
    }

private:
    // Triggers the named export-menu action and returns the designer once it exists and is
    // visible, or nullptr after 5 s so that callers fail with QVERIFY.
    PQrDesignerPage *openDesigner(const QString &action)
    {
        m_page->header()->exportButton()->menu()->findChild<QAction *>(action)->trigger();
        PQrDesignerPage *designer = nullptr;
        // qWaitFor keeps the event loop running between polls, and the lambda assigns designer as
        // it searches.
        if (!QTest::qWaitFor([&] { return (designer = m_run->window->findChild<PQrDesignerPage *>()) && designer->isVisible(); },
                             5000))
            return nullptr;
        return designer;
    }

    // Returns an empty string while there is no messenger or no current toast, so QTRY_COMPARE
    // simply keeps polling.
    QString toastText() const
    {
        PToastMessenger *messenger = PToastMessenger::find(m_run->window.get());
        return messenger && messenger->current() ? messenger->current()->text() : QString();
    }

    // Returns an empty state with no records until the provider has a value; saveAllAsPdf polls on
    // exactly that.
    PQrCodeDesignState designState() const
    {
        const auto state = m_run->container->read(qrCodeDesignNotifierProvider);
        return state.hasValue() ? *state.value() : PQrCodeDesignState{};
    }

    // The backend starts with demo data and without automatic confirmation.
    PDevServerLauncher m_server{PDevServerLauncher::Options{/*demo*/ true, /*autoConfirm*/ false, {}}};
    Device m_device;
    std::unique_ptr<AppRun> m_run;
    std::shared_ptr<PFakeFileDialogPlugin> m_dialogs;
    std::shared_ptr<PFakePrintingPlugin> m_printer;
    // Lives as long as the test object, so all.pdf remains readable after the export finishes.
    QTemporaryDir m_dir;
    QRManagementPage *m_page = nullptr;
    QList<TableModel> m_tables;
};

P_TEST_MAIN(TestQrDesignerE2e)
#include "test_qr_designer_e2e.moc"
