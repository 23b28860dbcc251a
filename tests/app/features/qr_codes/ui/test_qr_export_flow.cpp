#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/ui/qr_export_flow.h"
#include "app/ui/design/design.h"
#include "platform/plugins/plugin_registry.h"
#include "tests/platform/qr/qr_decode.h"

#include "app/features/qr_codes/export/qr_export_test_support.h"
#include "app/features/qr_codes/qr_design_test_backend.h"
#include "support/fake_file_dialog_plugin.h"
#include "support/fake_printing_plugin.h"
#include "support/recording_toast.h"
#include "support/test_container.h"
#include "support/test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <poppler/qt6/poppler-qt6.h>

using namespace PQrTest;
using namespace PQrExportTest;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Toasts are compared word for word, so these texts must match exactly what the flow shows.
const QString fileSaved = u"File saved."_s;
const QString preparing = u"Preparing export..."_s;
const QString fileButNoDesign = u"The file was created, but your QR design could not be saved. Please try again."_s;
const QString printButNoDesign = u"Your QR design could not be saved. This does not affect printing. Please try again."_s;
const QString noDesign = u"QR design could not be saved."_s;
const QString folderMissing = u"Export failed: the chosen folder does not exist. Choose another folder."_s;
const QString logoFailed =
    u"Export failed: the restaurant logo could not be loaded. Switch off \"Use restaurant logo\" or replace the logo."_s;
// A valid 64 × 64 SVG, served to show that SVG bytes fail as a logo whatever content type they are
// sent with.
const QByteArray svgLogo = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="#155EEF"/></svg>)";

// Export options for a known template id; byId() is dereferenced, so the id must exist.
PQrCodeExportOptions designed(const QString &templateId, int copies = 1)
{
    PQrCodeExportOptions options;
    options.copies = copies;
    options.design = PQrCodeTemplate::byId(templateId)->toDesign();
    return options;
}

} // namespace

// The export actions of the QR codes page after the designer: the file or print job, the design
// stored as the restaurant's default, and the one outcome message of both.
class TestQrExportFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(PDesign::registerFonts()); }

    void init()
    {
        // Fresh fakes are registered under the plugin names for every test, so dialog answers and
        // recorded calls never carry over between tests.
        m_dialogs = std::make_shared<PFakeFileDialogPlugin>();
        m_printer = std::make_shared<PFakePrintingPlugin>();
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PFileDialogPlugin::pluginName), m_dialogs);
        PPluginRegistry::instance().registerPlugin(QString::fromLatin1(PPrintingPlugin::pluginName), m_printer);
        m_dir = std::make_unique<QTemporaryDir>();
        m_backend = std::make_unique<DesignBackend>();
        // The current restaurant sits in a shared slot that the backend overrides read, so a test
        // can switch restaurant by writing to it.
        m_current = std::make_shared<std::optional<RestaurantModel>>(restaurant(u"r-a"_s, u"Aurora"_s));
        m_requests.clear();
        m_answer = std::nullopt;
        m_whileOpen = {};
        std::vector<ProviderOverride> overrides = m_backend->overrides(m_log.logger, m_current);
        // The guest feedback base URL is fixed, so links on the cards can be compared with
        // TableModel::qrUrl().
        overrides.push_back(guestFeedbackBaseUrlProvider.overrideWithValue(guestBase()));
        m_app = std::make_unique<PTestContainer>(
            PTestContainerOptions{.authState = PAuthState::authenticated, .overrides = overrides});
        // The subscription keeps the design notifier alive. Its value is awaited before the flow
        // is built, so each test starts with the stored designs loaded.
        m_subscription = std::make_unique<ProviderSubscription>(
            m_app->listen(qrCodeDesignNotifierProvider, [](const AsyncValue<PQrCodeDesignState> &) {}));
        QR_AWAIT(loaded, m_app->future(qrCodeDesignNotifierProvider));
        // The flow is given a visible, sized page widget to work from.
        m_page = std::make_unique<QWidget>();
        m_page->resize(600, 400);
        m_page->show();
        m_flow = std::make_unique<PQrExportFlow>(
            *m_app, m_page.get(),
            [this](PQrDesignerRequest request) -> QCoro::Task<std::optional<PQrCodeExportOptions>> {
                m_requests.append(request);
                if (m_whileOpen)
                    m_whileOpen();
                const std::optional<PQrCodeExportOptions> answer = m_answer; // co_return of a member moves it
                co_return answer;
            },
            PQrCodeExportService());
        // Caps how long the flow waits for the design save at 300 ms.
        // aSlowFailingDesignSaveFollowsFileSaved delays the backend by 900 ms to go past this
        // wait.
        m_flow->setDesignSaveWait(300ms);
    }

    void cleanup()
    {
        // Teardown runs in the opposite order to init. The flow holds the container by reference
        // and the page by pointer, so it goes first. The plugin registry is cleared before the
        // temporary folder is removed.
        m_flow.reset();
        m_page.reset();
        m_subscription.reset();
        m_app.reset();
        m_backend.reset();
        PPluginRegistry::instance().clear();
        m_dir.reset();
    }

    void uniqueFileNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        // Names are passed in order through one shared used set. The first use keeps its name, and
        // each repeat gets -2, -3 before the extension.
        QTest::newRow("case and spacing") << QStringList{u"table_1_qr.png"_s, u"table_1_qr.png"_s, u"table_2_qr.png"_s}
                                          << QStringList{u"table_1_qr.png"_s, u"table_1_qr-2.png"_s, u"table_2_qr.png"_s};
        QTest::newRow("nothing left") << QStringList{u"qr_code_qr.png"_s, u"qr_code_qr.png"_s, u"qr_code_qr.png"_s}
                                      << QStringList{u"qr_code_qr.png"_s, u"qr_code_qr-2.png"_s, u"qr_code_qr-3.png"_s};
        // Without a dot the suffix goes at the end. The third name, card-2, collides with the
        // card-2 already made for the second, so it becomes card-2-2.
        QTest::newRow("no dot") << QStringList{u"card"_s, u"card"_s, u"card-2"_s}
                                << QStringList{u"card"_s, u"card-2"_s, u"card-2-2"_s};
    }

    void uniqueFileNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QSet<QString> used;
        QStringList made;
        for (const QString &name : names)
            made.append(PQrExportFlow::uniqueFileName(name, used));
        QCOMPARE(made, expected);
    }

    void theRestaurantsOwnLogoIsNotStored()
    {
        // The design's logo URL has a leading space and the restaurant's a trailing one; they
        // still count as the same, so the logo is stripped. A different URL is kept, and with no
        // restaurant logo the design is unchanged.
        const PQrCodeDesign design = PQrCodeTemplate::classicSafe().toDesign().copyWith({.logoUrl = u" https://x.test/l.png"_s});
        QVERIFY(!PQrExportFlow::withoutInjectedRestaurantLogo(design, u"https://x.test/l.png  "_s).logoUrl());
        QCOMPARE(PQrExportFlow::withoutInjectedRestaurantLogo(design, u"https://x.test/other.png"_s).logoUrl(),
                 design.logoUrl());
        QCOMPARE(PQrExportFlow::withoutInjectedRestaurantLogo(design, std::nullopt), design);
    }

    // Two copies of three tables: one six-card PDF where the save panel points, every card scanning
    // to its table's link, the design stored as the one default, and "File saved.".
    void allTablesAsPdf()
    {
        m_dialogs->savePath = m_dir->filePath(u"cards.pdf"_s);
        m_answer = designed(u"classic-safe"_s, 2);
        const QList<TableModel> three = tables(3);
        // Expected: one designer request titled for the PDF of all tables, then one save panel
        // suggesting the all-tables file name.
        QR_AWAIT_DONE(m_flow->saveTablesPdf(three));

        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests.first().title, u"Save all as PDF"_s);
        QVERIFY(m_requests.first().allowCopies);
        QCOMPARE(m_requests.first().format, PQrExportPreviewFormat::pdf);
        QCOMPARE(QFileInfo(m_dialogs->saveCalls.first().suggestedName).fileName(), u"parlivo_qr_codes.pdf"_s);
        // "Preparing export..." comes as an info toast alongside the success.
        QTRY_COMPARE(m_app->toasts().successes(), QStringList{fileSaved});
        QCOMPARE(m_app->toasts().infos(), QStringList{preparing});
        QVERIFY(m_app->toasts().errors().isEmpty());

        QFile file(*m_dialogs->savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto document = Poppler::Document::loadFromData(file.readAll());
        QVERIFY(document);
        QStringList read;
        // Each page is rendered at 150 dpi and scanned for up to 100 codes. Order across pages
        // does not matter, so both lists are sorted, with each table's link expected twice for the
        // two copies.
        for (int page = 0; page < document->numPages(); ++page) {
            for (const PDecodedQr &code : PQrDecode::decodeAll(document->page(page)->renderToImage(150, 150), 100))
                read.append(code.text);
        }
        QStringList links;
        for (const TableModel &table : three)
            links << table.qrUrl(guestBase()) << table.qrUrl(guestBase());
        read.sort();
        links.sort();
        QCOMPARE(read, links);

        // Exactly one design is stored for r-a, marked as default. Nothing is left pending, and
        // the flow's remembered options now point at the stored id.
        const QList<DesignBackend::Design> &stored = m_backend->designs[u"r-a"_s];
        QCOMPARE(stored.size(), 1);
        QVERIFY(stored.first().isDefault);
        QVERIFY(!m_flow->exportDesignPendingSave());
        QCOMPARE(m_flow->exportOptions().design->id(), std::optional<QString>(stored.first().id));
    }

    // A fresh user profile without a Documents folder saves all tables as one PDF where the panel
    // proposes it, on the first try. A chosen folder that does not exist is said to be missing.
    void aProfileWithoutDocumentsSavesOnTheFirstTry()
    {
        // ProfileWithoutDocuments provides a home folder without Documents for the life of the
        // test. The fake panel accepts its own proposal, which must lie in that home folder.
        const ProfileWithoutDocuments profile;
        m_dialogs->acceptProposal = true;
        m_answer = designed(u"classic-safe"_s);
        QR_AWAIT_DONE(m_flow->saveTablesPdf(tables(2)));
        QTRY_COMPARE(m_app->toasts().successes(), QStringList{fileSaved});
        QVERIFY(m_app->toasts().errors().isEmpty());
        const QFileInfo written(QDir(profile.home()).filePath(u"parlivo_qr_codes.pdf"_s));
        QCOMPARE(m_dialogs->saveCalls.last().suggestedName, written.absoluteFilePath());
        QVERIFY(written.size() > 0);

        m_dialogs->acceptProposal = false;
        // The folder dialog now returns a path that does not exist. The error names the missing
        // folder, and the dialog must have started in the home folder.
        m_dialogs->folder = QDir(profile.home()).filePath(u"missing"_s);
        QR_AWAIT_DONE(m_flow->saveTableImages(tables(2)));
        QTRY_COMPARE(m_app->toasts().errors(), QStringList{folderMissing});
        QCOMPARE(m_dialogs->folderStarts.last(), profile.home());
    }

    void aSlowFailingDesignSaveFollowsFileSaved()
    {
        m_dialogs->savePath = m_dir->filePath(u"one.pdf"_s);
        m_answer = designed(u"dots-bistro"_s);
        // The backend fails the design upsert after a 900 ms delay, so the file is written and
        // "File saved." is shown before the design error arrives.
        m_backend->shapeUpsert = [](PScriptedReply &reply) {
            DesignBackend::fail(reply);
            reply.headerDelayMs = 900;
        };
        QR_AWAIT_DONE(m_flow->saveTablesPdf(tables(1)));
        // A single table gets a file name from its label rather than the all-tables name.
        QCOMPARE(QFileInfo(m_dialogs->saveCalls.first().suggestedName).fileName(), u"table_1_qr.pdf"_s);
        QTRY_COMPARE(m_app->toasts().successes(), QStringList{fileSaved});
        // Checked right after the success toast: the design error must not have come yet.
        QVERIFY(m_app->toasts().errors().isEmpty());
        QTRY_COMPARE(m_app->toasts().errors(), QStringList{fileButNoDesign});
        // The failed design stays pending, and no second success is shown.
        QVERIFY(m_flow->exportDesignPendingSave());
        QCOMPARE(m_app->toasts().successes(), QStringList{fileSaved});
    }

    void cancelledDialogs()
    {
        // The designer left: nothing at all.
        m_answer = std::nullopt;
        QR_AWAIT_DONE(m_flow->saveTableImages(tables(2)));
        QVERIFY(m_app->toasts().shown().isEmpty());
        QCOMPARE(m_backend->upserts, 0);

        // The save panel cancelled with the design stored: only "Preparing export...".
        m_answer = designed(u"smooth-brand"_s);
        m_dialogs->savePath = std::nullopt;
        // The save panel answers with no path, which cancels the save.
        QR_AWAIT_DONE(m_flow->saveTableImage(tables(1).first()));
        QTest::qWait(50); // a fixed wait: nothing more is said in it
        QCOMPARE(m_app->toasts().infos(), QStringList{preparing});
        QVERIFY(m_app->toasts().successes().isEmpty() && m_app->toasts().errors().isEmpty());

        // The same with a design save that fails: the design message alone.
        m_backend->shapeUpsert = DesignBackend::fail;
        QR_AWAIT_DONE(m_flow->saveTableImage(tables(1).first()));
        QTRY_COMPARE(m_app->toasts().errors(), QStringList{noDesign});
        // The unsaved design is offered again next time.
        QVERIFY(m_flow->exportDesignPendingSave());
        // The retry's designer request carries the unsaved Smooth Brand design as pendingDesign.
        QR_AWAIT_DONE(m_flow->saveTableImage(tables(1).first()));
        QVERIFY(m_requests.last().pendingDesign);
        QCOMPARE(m_requests.last().pendingDesign->templateId(), u"smooth-brand"_s);
    }

    void imagesGetUniqueNames()
    {
        QList<TableModel> three = tables(3);
        // The second table is relabelled "table 1", so two tables map to table_1_qr.png.
        three[1] = TableModel(three[1].id(), three[1].restaurantId(), u"table 1"_s, three[1].qrCodeToken(), three[1].createdAt());
        m_dialogs->folder = m_dir->path();
        m_answer = designed(u"minimal-sticker"_s);
        QR_AWAIT_DONE(m_flow->saveTableImages(three));
        QCOMPARE(m_requests.first().title, u"Save images"_s);
        // Image export asks the designer for no copies.
        QVERIFY(!m_requests.first().allowCopies);
        QStringList files = QDir(m_dir->path()).entryList(QDir::Files);
        files.sort();
        // The later table in list order takes the -2 suffix: decoding that file gives three[1]'s
        // link.
        QCOMPARE(files, (QStringList{u"table_1_qr-2.png"_s, u"table_1_qr.png"_s, u"table_3_qr.png"_s}));
        QCOMPARE(PQrDecode::decode(QImage(m_dir->filePath(u"table_1_qr-2.png"_s))).text, three[1].qrUrl(guestBase()));
        QTRY_COMPARE(m_app->toasts().successes(), QStringList{fileSaved});
    }

    // Labels of some 250 characters: one card saves under a short name; all of them, alike up to
    // where the names are cut, get short names kept apart.
    void longLabelsSave()
    {
        QList<TableModel> three = tables(3);
        // The labels share a long stem and differ only in the last digit, which lies beyond where
        // file names are cut.
        const QString stem = u"Terrasse am Fluss mit Blick auf die Altstadt "_s + QString(200, u'x');
        for (int i = 0; i < three.size(); ++i) {
            const TableModel &table = three.at(i);
            three[i] = TableModel(table.id(), table.restaurantId(), stem + QString::number(i), table.qrCodeToken(),
                                  table.createdAt());
        }
        m_answer = designed(u"classic-safe"_s);
        const QString expected = PQrCodeExportService::pngFileName(three.first().label());
        // pngFileName() caps the stem at maxStemLength.
        QVERIFY(expected.size() <= PQrCodeExportService::maxStemLength + 7);
        m_dialogs->savePath = m_dir->filePath(expected);
        QR_AWAIT_DONE(m_flow->saveTableImage(three.first()));
        QTRY_COMPARE(m_app->toasts().successes(), QStringList{fileSaved});
        QCOMPARE(QFileInfo(m_dialogs->saveCalls.last().suggestedName).fileName(), expected);
        QVERIFY(QFile::exists(m_dir->filePath(expected)));

        // The all-tables run writes to its own folder, so it cannot clash with the single file
        // saved above.
        QVERIFY(QDir(m_dir->path()).mkdir(u"all"_s));
        m_dialogs->folder = m_dir->filePath(u"all"_s);
        QR_AWAIT_DONE(m_flow->saveTableImages(three));
        // One success per export, so two in total.
        QTRY_COMPARE(m_app->toasts().successes(), (QStringList{fileSaved, fileSaved}));
        QStringList files = QDir(*m_dialogs->folder).entryList(QDir::Files);
        files.sort();
        const QString base = expected.chopped(4);
        // All three cut names collide: the first keeps the name, and the next two take -2 and -3.
        QCOMPARE(files, (QStringList{base + u"-2.png"_s, base + u"-3.png"_s, expected}));
        QVERIFY(m_app->toasts().errors().isEmpty());
    }

    // A file of "Download all" that cannot be written: the failure is shown and none of the files
    // written before it is left behind.
    void downloadAllWritesAllOrNone()
    {
        m_answer = designed(u"minimal-sticker"_s);
        m_dialogs->folder = m_dir->path();
        // A folder named table_3_qr.png makes the third file unwritable after the first two were
        // already written.
        QVERIFY(QDir(m_dir->path()).mkpath(u"table_3_qr.png/x"_s));
        QR_AWAIT_DONE(m_flow->saveTableImages(tables(3)));
        QTRY_COMPARE(m_app->toasts().errors(), QStringList{u"Export failed. Please try again."_s});
        // Hidden entries are listed too, so nothing partly written is overlooked.
        QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(m_app->toasts().successes().isEmpty());
    }

    void printing()
    {
        m_answer = designed(u"classic-safe"_s);
        QR_AWAIT_DONE(m_flow->printTables(tables(2)));
        // Two tables print as one job named "QR codes"; a single table's job below takes the
        // table's label.
        QCOMPARE(m_printer->jobNames, QStringList{u"QR codes"_s});
        QCOMPARE(m_requests.first().title, u"Print all"_s);
        QTest::qWait(50); // a fixed wait: no success is said in it
        QVERIFY(m_app->toasts().successes().isEmpty());

        // A failing design save during printing gives the print-specific message, which says
        // printing is not affected.
        m_backend->shapeUpsert = DesignBackend::fail;
        QR_AWAIT_DONE(m_flow->printTables(tables(1)));
        QCOMPARE(m_printer->jobNames.last(), u"Table 1"_s);
        QTRY_COMPARE(m_app->toasts().errors(), QStringList{printButNoDesign});
    }

    // A logo that cannot be loaded fails every export with a logo design, with a message that
    // names the logo; nothing is written.
    void aLogoThatCannotBeLoadedIsNamed_data()
    {
        QTest::addColumn<QString>("path");
        // A 404, SVG content, and SVG bytes sent as image/png all count as a logo that cannot be
        // loaded.
        QTest::newRow("404") << u"/logo-missing.png"_s;
        QTest::newRow("svg") << u"/logo.svg"_s;
        QTest::newRow("svg sent as png") << u"/logo-svg-as.png"_s;
    }

    void aLogoThatCannotBeLoadedIsNamed()
    {
        QFETCH(QString, path);
        m_backend->server.route("GET", u"/logo-missing.png"_s,
                                [](const PRecordedRequest &) { return PScriptedReply::content(404, "text/plain", "gone"); });
        m_backend->server.route("GET", u"/logo.svg"_s,
                                [](const PRecordedRequest &) { return PScriptedReply::content(200, "image/svg+xml", svgLogo); });
        m_backend->server.route("GET", u"/logo-svg-as.png"_s,
                                [](const PRecordedRequest &) { return PScriptedReply::content(200, "image/png", svgLogo); });
        PQrCodeExportOptions options = designed(u"smooth-brand"_s); // logo at 18 %
        // Points the design's logo at this row's path on the scripted server.
        options.design = options.design->copyWith({.logoUrl = m_backend->server.url(path).toString()});
        m_answer = options;
        m_dialogs->savePath = m_dir->filePath(u"logo.pdf"_s);
        m_dialogs->folder = m_dir->path();

        // Each of the three actions fails with the logo message. No save panel, folder dialog or
        // print job is ever opened, so the logo is loaded before any of them.
        QR_AWAIT_DONE(m_flow->saveTablesPdf(tables(2)));
        QTRY_COMPARE(m_app->toasts().errors(), QStringList{logoFailed});
        QR_AWAIT_DONE(m_flow->saveTableImages(tables(2)));
        QTRY_COMPARE(m_app->toasts().errors(), (QStringList{logoFailed, logoFailed}));
        QR_AWAIT_DONE(m_flow->printTables(tables(1)));
        QTRY_COMPARE(m_app->toasts().errors(), (QStringList{logoFailed, logoFailed, logoFailed}));
        QVERIFY(m_app->toasts().successes().isEmpty());
        QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
        QVERIFY(m_dialogs->saveCalls.isEmpty());
        QCOMPARE(m_dialogs->folderCalls, 0);
        QVERIFY(m_printer->jobNames.isEmpty());

        // Without the logo the same design exports.
        m_answer->design = options.design->copyWith({.qrStyle = options.design->qrStyle().copyWith({.logoScale = 0.0})});
        // The logo URL is still set; a zero logo scale alone is enough for the export to succeed.
        QR_AWAIT_DONE(m_flow->saveTablesPdf(tables(2)));
        QTRY_COMPARE(m_app->toasts().successes(), QStringList{fileSaved});
        QVERIFY(QFile::exists(*m_dialogs->savePath));
    }

    // The owner switches restaurant while the designer is open: the cards still carry the name of
    // the restaurant the designer was opened for, nothing is stored, and the options are not kept.
    void aRestaurantSwitchWhileTheDesignerIsOpen()
    {
        m_dialogs->savePath = m_dir->filePath(u"switch.pdf"_s);
        PQrCodeExportOptions options = designed(u"elegant-table-tent"_s);
        m_answer = options;
        // Hook run inside the designer: it switches the current restaurant to r-b, invalidates the
        // restaurant notifier, and waits until the notifier reports r-b.
        m_whileOpen = [this] {
            *m_current = restaurant(u"r-b"_s, u"Bistro Rosa"_s);
            m_app->invalidate(restaurantNotifierProvider);
            QTRY_VERIFY(m_app->read(restaurantNotifierProvider).hasValue()
                        && (*m_app->read(restaurantNotifierProvider).value())->id() == u"r-b"_s);
        };
        QR_AWAIT_DONE(m_flow->saveTablesPdf(tables(1)));
        // The file is still written, but the design message follows and no upsert reaches the
        // backend.
        QTRY_COMPARE(m_app->toasts().errors(), QStringList{fileButNoDesign});
        QCOMPARE(m_backend->upserts, 0);

        QFile file(*m_dialogs->savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        auto document = Poppler::Document::loadFromData(file.readAll());
        // Page text with an empty rectangle reads the whole page. It must show Aurora, the
        // restaurant the designer was opened for.
        const QString text = document->page(0)->text(QRectF());
        QVERIFY2(text.contains(u"Aurora"_s), qPrintable(text));
        QVERIFY(!text.contains(u"Bistro"_s));

        m_whileOpen = {};
        m_answer = std::nullopt;
        // The next request is for r-b and carries neither the old design nor a pending one.
        QR_AWAIT_DONE(m_flow->saveTablesPdf(tables(1)));
        QCOMPARE(m_requests.last().restaurantId, std::optional<QString>(u"r-b"_s));
        QVERIFY(!m_requests.last().options.design);
        QVERIFY(!m_requests.last().pendingDesign);
    }

private:
    // Declared first, so it is destroyed last and outlives the backend overrides it was handed to
    // as a logger.
    LogCapture m_log;
    std::shared_ptr<PFakeFileDialogPlugin> m_dialogs;
    std::shared_ptr<PFakePrintingPlugin> m_printer;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DesignBackend> m_backend;
    std::shared_ptr<std::optional<RestaurantModel>> m_current;
    std::unique_ptr<PTestContainer> m_app;
    std::unique_ptr<ProviderSubscription> m_subscription;
    std::unique_ptr<QWidget> m_page;
    std::unique_ptr<PQrExportFlow> m_flow;
    QList<PQrDesignerRequest> m_requests;
    std::optional<PQrCodeExportOptions> m_answer;
    std::function<void()> m_whileOpen;
};

P_TEST_MAIN(TestQrExportFlow)
#include "test_qr_export_flow.moc"
