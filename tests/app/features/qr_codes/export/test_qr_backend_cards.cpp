#include "app/features/qr_codes/data/qr_code_repository.h"
#include "app/features/qr_codes/export/qr_card_renderer.h"
#include "app/features/qr_codes/export/qr_code_export_service.h"
#include "app/features/restaurant/data/restaurant_repository.h"
#include "app/ui/design/design.h"
#include "platform/backend/auth_client.h"
#include "tests/app/features/qr_codes/export/qr_export_test_support.h"
#include "tests/platform/qr/qr_decode.h"

#include "app/features/qr_codes/qr_codes_test_support.h"
#include "support/devserver_launcher.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTest>

#include <poppler/qt6/poppler-qt6.h>

using namespace PQrTest;
using namespace PQrExportTest;
using namespace Qt::Literals::StringLiterals;

namespace {

PQrCodeExportService serviceWithLogo()
{
    QByteArray logoBytes;
    QBuffer buffer(&logoBytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(logoImage());
    PQrCodeExportService::Parts parts;
    parts.logoLoader = PQrLogoLoader([logoBytes](QUrl) -> QCoro::Task<QByteArray> { co_return QByteArray(logoBytes); });
    return PQrCodeExportService(std::move(parts));
}

} // namespace

// Cards of tables as the local backend stores them (their real tokens, the guest links on the
// backend's own address) scan back to each table's link: every style at the smallest export size,
// and a PDF sheet of thirteen designed cards in row-major order.
class TestQrBackendCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(PDesign::registerFonts());
        m_server = std::make_unique<PDevServerLauncher>(PDevServerLauncher::Options{false, true, {}});
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_supabase = makeDataSource(m_server->url(), m_server->anonKey(), std::make_shared<PFakeSecureStoragePlugin>(),
                                    m_log.logger);
        const QString email = PDevServerLauncher::uniqueEmail(u"cards"_s);
        QVERIFY(!m_server->createOwner(email, u"secret-123"_s).isEmpty());
        QVERIFY(!PTestWait::settle(m_supabase->auth().signInWithPassword(email, u"secret-123"_s)).error);
        PRestaurantRepository restaurants(m_supabase, m_log.logger);
        QR_AWAIT(restaurant, restaurants.createRestaurant(u"Bistro Rosa"_s));
        PQRCodeRepository repository(m_supabase, m_log.logger);
        QR_AWAIT_DONE(repository.createBulkTables(restaurant.id(), 13, u"Table"_s));
        QR_AWAIT(tables, repository.getTables(restaurant.id()));
        QCOMPARE(tables.size(), 13);
        m_tables = tables;
    }

    void cleanupTestCase()
    {
        if (m_supabase)
            PTestWait::settle(m_supabase->dispose());
        m_supabase.reset();
        if (m_server)
            m_server->stop();
    }

    void everyStyleScansBack_data()
    {
        QTest::addColumn<PQrShapeKind>("shape");
        QTest::addColumn<double>("density");
        QTest::addColumn<PQrBrush>("brush");
        QTest::addColumn<double>("logoScale");
        QTest::addColumn<int>("table");
        const QList<QPair<const char *, PQrBrush>> brushes = {
            {"black", PQrBrush::solid(0xFF000000u)},
            {"brand", PQrBrush::linearGradient({0xFF155EEFu, 0xFF0EA5E9u})},
            {"bistro", PQrBrush::solid(0xFF7C2D12u)},
            {"fresh", PQrBrush::linearGradient({0xFF047857u, 0xFFF59E0Bu})},
        };
        const QList<QPair<const char *, PQrShapeKind>> shapes = {
            {"smooth", PQrShapeKind::smooth},
            {"squares", PQrShapeKind::squares},
            {"dots", PQrShapeKind::dots},
            {"mixed", PQrShapeKind::custom},
        };
        int row = 0;
        for (const auto &[shapeName, shape] : shapes) {
            for (const double density : {0.5, 1.0}) {
                for (const auto &[brushName, brush] : brushes) {
                    for (const double logo : {0.0, 0.25}) {
                        QTest::addRow("%s %.1f %s logo %.2f", shapeName, density, brushName, logo)
                            << shape << density << brush << logo << row++ % 13;
                    }
                }
            }
        }
    }

    void everyStyleScansBack()
    {
        QFETCH(PQrShapeKind, shape);
        QFETCH(double, density);
        QFETCH(PQrBrush, brush);
        QFETCH(double, logoScale);
        QFETCH(int, table);
        const PQrCodeDesign base = templateDesign(u"classic-safe"_s);
        const PQrCodeDesign design = base.copyWith(
            {.qrSizeMm = 35.0,
             .qrStyle = base.qrStyle().copyWith(
                 {.shape = shape, .moduleDensity = density, .foreground = brush, .logoScale = logoScale})});
        const TableModel &model = m_tables.at(table);
        const QString link = model.qrUrl(m_server->url());
        const PQrCodeExportItem item{model.label(), link, u"Bistro Rosa"_s};
        const PQrCodeExportOptions options = optionsWith(design).normalizedForRendering();
        const PQrRenderedCard card = PQrCardRenderer::render(item, options, 220, logoImage(), {});
        const PDecodedQr decoded = PQrDecode::decode(card.image);
        QVERIFY2(decoded.valid, "the card does not scan");
        QCOMPARE(decoded.text, link);
        QCOMPARE(decoded.ecLevel, u"H"_s);
    }

    void pdfSheetScansBackInRowMajorOrder()
    {
        QList<PQrCodeExportItem> items;
        QStringList links;
        for (const TableModel &table : m_tables) {
            links.append(table.qrUrl(m_server->url()));
            items.append({table.label(), links.last(), u"Bistro Rosa"_s});
        }
        const PQrCodeDesign smooth = templateDesign(u"smooth-brand"_s);
        const PQrCodeDesign design = smooth.copyWith({.logoUrl = u"https://cdn.example/logo.png"_s});
        const auto settled = PTestWait::settle(serviceWithLogo().buildPdf(items, optionsWith(design)), 60000);
        QVERIFY2(!settled.error, describe(settled.error).constData());
        const QByteArray pdf = *settled.value;
        QVERIFY(!pdf.contains("/DCTDecode"));

        auto document = Poppler::Document::loadFromData(pdf);
        QVERIFY(document);
        // 90 × 130 mm cards: one column of two per page.
        QCOMPARE(document->numPages(), 7);
        QStringList read;
        for (int page = 0; page < document->numPages(); ++page) {
            auto p = document->page(page);
            QVERIFY(std::abs(p->pageSizeF().width() - 595.28) < 0.5);
            QVERIFY(std::abs(p->pageSizeF().height() - 841.89) < 0.5);
            for (const PDecodedQr &code : PQrDecode::decodeAll(p->renderToImage(150, 150), 100)) {
                QCOMPARE(code.ecLevel, u"H"_s);
                read.append(code.text);
            }
        }
        QCOMPARE(read, links);
    }

private:
    LogCapture m_log;
    std::unique_ptr<PDevServerLauncher> m_server;
    std::shared_ptr<PSupabaseDataSource> m_supabase;
    QList<TableModel> m_tables;
};

P_TEST_MAIN(TestQrBackendCards)
#include "test_qr_backend_cards.moc"
