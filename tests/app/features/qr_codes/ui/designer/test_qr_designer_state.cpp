/*
 * Drives PQrDesignerState through its static start() and its setters, with no widgets involved,
 * and checks what it reports back. Two helpers build the inputs: record() makes a saved-design
 * record for restaurant r-a from a template design, and context() makes the start-up context with
 * a table count. Each test starts a fresh state from export options plus a context. It then
 * changes the state through setters or applyDesign() and reads back the headline, frame, QR size,
 * copy count or resulting design. Fonts are registered once before any test, because several
 * expected frame sizes grow to fit text.
 */
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/export/qr_export_test_support.h"
#include "app/features/qr_codes/ui/designer/qr_designer_state.h"
#include "app/ui/design/design.h"
#include "support/test_main.h"

#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using PQrExportTest::templateDesign;

// Builds a saved record whose design carries the record's own id and name, so a design can be
// matched to its record by id. The created and updated times are the same fixed instant, and the
// design defaults to Classic Safe.
PQrCodeDesignRecord record(const QString &id, const QString &name, bool isDefault,
                           PQrCodeDesign design = PQrCodeTemplate::classicSafe().toDesign())
{
    const PUtcTimestamp at = *PUtcTimestamp::parse(u"2026-01-01T10:00:00Z");
    return PQrCodeDesignRecord(id, u"r-a"_s, name, design.copyWith({.id = id, .name = name}), isDefault, at, at);
}

// Context for restaurant Aurora; the table count drives the card-limit rows below.
PQrDesignerState::Context context(int tables = 1, bool allowCopies = true)
{
    PQrDesignerState::Context c;
    c.restaurantName = u"Aurora"_s;
    c.tableCount = tables;
    c.allowCopies = allowCopies;
    return c;
}

} // namespace

// The designer's state: start-up, templates and saved designs taken over, the design it gives
// back, the frame that grows to fit and the limits of its controls.
class TestQrDesignerState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(PDesign::registerFonts()); }

    void startsFromTheRememberedTextWithoutADesign()
    {
        PQrCodeExportOptions options;
        options.text = u"  Welcome  "_s;
        options.textPosition = PQrCodeExportTextPosition::top;
        options.copies = 250;
        // The text is trimmed to Welcome and the 250 copies are held to 100, the most the copy
        // control allows. With no design the state falls back to the Classic Safe template, with
        // its border shown.
        const PQrDesignerState state = PQrDesignerState::start(options, context());
        QCOMPARE(state.headline(), u"Welcome"_s);
        QVERIFY(state.textPosition() == PQrCodeExportTextPosition::top);
        QCOMPARE(state.selectedDesign().templateId(), u"classic-safe"_s);
        QVERIFY(state.showBorder());
        QCOMPARE(state.copyCount(), 100);
        QVERIFY(!state.hasProvidedDesign());

        // With a design the options' text plays no part.
        options.design = templateDesign(u"dots-bistro"_s);
        const PQrDesignerState designed = PQrDesignerState::start(options, context());
        // The headline is taken from the first text block of the given design.
        QCOMPARE(designed.headline(), options.design->textBlocks().first().text());
        QVERIFY(designed.hasProvidedDesign());
    }

    // From the default design, Minimal Sticker keeps its own 60 × 60 mm frame: the frame is grown
    // for the sticker's own texts, not for the headline and font size of the design before it.
    void applyingATemplateGrowsForItsOwnTexts()
    {
        PQrDesignerState state = PQrDesignerState::start({}, context());
        // A localized headline fills the headline while the user has typed none of their own.
        state.applyDesign(templateDesign(u"dots-bistro"_s), {.localizedHeadline = u"How was your visit?"_s});
        QCOMPARE(state.headline(), u"How was your visit?"_s);
        const PQrCodeDesign sticker = templateDesign(u"minimal-sticker"_s);
        // Empty apply options carry no localized headline, so after the sticker the headline is
        // empty.
        state.applyDesign(sticker, {});
        QCOMPARE(state.frameWidthMm(), sticker.frameWidthMm());
        QCOMPARE(state.frameHeightMm(), sticker.frameHeightMm());
        QCOMPARE(state.headline(), QString());
        // Applying templates counts as the user changing the design.
        QVERIFY(state.hasUserChangedDesign());

        // A typed headline survives every template.
        state.setHeadline(u"Tell us!"_s);
        state.applyDesign(templateDesign(u"smooth-brand"_s), {.localizedHeadline = u"Feedback for {Restaurant}"_s});
        QCOMPARE(state.headline(), u"Tell us!"_s);
    }

    void theFrameGrowsAndTheQrFollowsTheFrame()
    {
        PQrDesignerState state = PQrDesignerState::start({}, context());
        state.setShowTableName(false);
        state.setHeadline(QString());
        // With the table name and headline off, the default frame is 80 mm wide. A 100 mm QR needs
        // 100 + 2 × 8 = 116 mm both ways, so the frame grows. Shrinking the QR back to 58 mm does
        // not shrink the frame again.
        QCOMPARE(state.frameWidthMm(), 80.0);
        state.setQrSizeMm(100);
        QCOMPARE(state.frameWidthMm(), 116.0);
        QCOMPARE(state.frameHeightMm(), 116.0);
        state.setQrSizeMm(58);
        QCOMPARE(state.frameWidthMm(), 116.0);

        // Narrowing the frame shrinks the QR instead: a 60 mm frame leaves 60 − 16 = 44 mm, and a
        // 50 mm frame leaves 35 mm.
        state.setFrameWidthMm(60);
        QCOMPARE(state.qrSizeMm(), 44.0);
        state.setFrameWidthMm(50);
        QCOMPARE(state.qrSizeMm(), 35.0);

        // No text at all: max(q + 2p, 50) both ways; never over 160.
        QCOMPARE(state.minimumFrameSizeForQrSize(40), QSizeF(56, 56));
        // A 400-character headline placed at the left would ask for a very wide frame, yet the 160
        // mm cap still holds.
        state.setHeadline(QString(400, u'W'));
        state.setTextPosition(PQrCodeExportTextPosition::left);
        QVERIFY(state.minimumFrameSizeForQrSize(100).width() <= 160);
    }

    void orientation()
    {
        PQrDesignerState state = PQrDesignerState::start({}, context());
        // At 120 × 90 the frame is already wider than tall, so landscape keeps it as it is, and
        // portrait swaps the sides to 90 × 120.
        state.setFrameWidthMm(120);
        state.setFrameHeightMm(90);
        state.setLandscape(true);
        QCOMPARE(QSizeF(state.frameWidthMm(), state.frameHeightMm()), QSizeF(120, 90));
        state.setLandscape(false);
        QCOMPARE(QSizeF(state.frameWidthMm(), state.frameHeightMm()), QSizeF(90, 120));
        state.setFrameWidthMm(160);
        state.setFrameHeightMm(160);
        state.setLandscape(false);
        QCOMPARE(QSizeF(state.frameWidthMm(), state.frameHeightMm()), QSizeF(160, 160));
        // A square 160 mm frame counts as portrait. Landscape cannot widen past the 160 mm cap, so
        // the height drops by 1 mm to 159 instead.
        state.setLandscape(true);
        QCOMPARE(QSizeF(state.frameWidthMm(), state.frameHeightMm()), QSizeF(160, 159));
    }

    // Three tables may have at most 333 copies within the 1000-card limit, and the slider stops at
    // 100 anyway; 20 tables at 50.
    void copiesStayWithinTheCardLimit_data()
    {
        QTest::addColumn<int>("tables");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("kept");
        QTest::newRow("3 tables") << 3 << 100 << 100;
        QTest::newRow("20 tables") << 20 << 100 << 50;
        // 1000 / 400 = 2.5, kept as 2. For 2000 tables, 1000 / 2000 gives 0, yet one copy is still
        // kept. That single copy is why the card check below allows max(1000, tables).
        QTest::newRow("400 tables") << 400 << 5 << 2;
        QTest::newRow("2000 tables") << 2000 << 5 << 1;
    }

    void copiesStayWithinTheCardLimit()
    {
        QFETCH(int, tables);
        QFETCH(int, asked);
        QFETCH(int, kept);
        PQrDesignerState state = PQrDesignerState::start({}, context(tables));
        state.setCopyCount(asked);
        QCOMPARE(state.copyCount(), kept);
        QVERIFY(state.cardCount() <= std::max(1000, tables));
    }

    void generatedNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");
        // Only names of the exact form "Design", one space, then digits are counted, after
        // trimming. The result is the highest number plus one, or Design 1 when no name matches.
        QTest::newRow("none") << QStringList{} << u"Design 1"_s;
        QTest::newRow("highest") << QStringList{u"Design 2"_s, u"  Design 7 "_s} << u"Design 8"_s;
        QTest::newRow("not matching") << QStringList{u"design 3"_s, u"Design3"_s, u"Design 3a"_s} << u"Design 1"_s;
        // A number at qint64's maximum cannot take one more, so it is passed over and Design 4
        // gives Design 5. A number too long for 64 bits is not read at all.
        QTest::newRow("at the 64-bit limit")
            << QStringList{u"Design 4"_s, u"Design %1"_s.arg(std::numeric_limits<qint64>::max())} << u"Design 5"_s;
        QTest::newRow("beyond 64 bits") << QStringList{u"Design 99999999999999999999"_s} << u"Design 1"_s;
    }

    void generatedNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        QList<PQrCodeDesignRecord> records;
        for (const QString &name : names)
            records.append(record(u"id-"_s + QString::number(records.size()), name, false));
        QCOMPARE(PQrDesignerState::nextGeneratedDesignName(records), expected);
    }

    void savedDesignsAndTheFallbackAfterADelete()
    {
        PQrDesignerState::Context c = context();
        // B is the default and the only one built from Dots Bistro.
        c.savedDesigns = {record(u"a"_s, u"A"_s, false), record(u"b"_s, u"B"_s, true, templateDesign(u"dots-bistro"_s)),
                          record(u"c"_s, u"C"_s, false)};
        PQrCodeExportOptions options;
        // Starting from C's design selects C by its id.
        options.design = c.savedDesigns.at(2).design();
        PQrDesignerState state = PQrDesignerState::start(options, c);
        QCOMPARE(state.selectedSavedDesignId(), std::optional<QString>(u"c"_s));
        // Deleting C falls back to the default, B. Deleting B falls back to A. With only A left
        // and deleted, the fallback is Classic Safe.
        QCOMPARE(state.fallbackDesignAfterDeletedRecord(u"c"_s).id(), std::optional<QString>(u"b"_s));
        QCOMPARE(state.fallbackDesignAfterDeletedRecord(u"b"_s).id(), std::optional<QString>(u"a"_s));
        state.setSavedDesigns({c.savedDesigns.at(0)});
        QCOMPARE(state.fallbackDesignAfterDeletedRecord(u"a"_s), PQrCodeTemplate::classicSafe().toDesign());

        // Restoring a saved design brings back every option.
        state.setSavedDesigns(c.savedDesigns);
        state.applyDesign(c.savedDesigns.at(1).design(), {.selectedSavedDesignId = u"b"_s});
        const PQrCodeDesign restored = state.currentDesign();
        // A template applied in between must leave nothing behind: reapplying B yields the earlier
        // design and selects B again.
        state.applyDesign(templateDesign(u"minimal-sticker"_s), {});
        state.applyDesign(c.savedDesigns.at(1).design(), {.selectedSavedDesignId = u"b"_s});
        QCOMPARE(state.currentDesign(), restored);
        QCOMPARE(state.selectedSavedDesignId(), std::optional<QString>(u"b"_s));
    }

    void logoAndBackground()
    {
        PQrDesignerState::Context c = context();
        // The logo URL arrives with surrounding spaces, and the design receives it trimmed.
        c.restaurantLogoUrl = u"  https://x.test/logo.png "_s;
        PQrCodeExportOptions options;
        // The green QR background set here does not survive: the state gives the QR the card's
        // background colour.
        options.design = templateDesign(u"smooth-brand"_s).copyWith(
            {.qrStyle = templateDesign(u"smooth-brand"_s).qrStyle().copyWith({.backgroundColor = 0xFF00FF00u})});
        const PQrDesignerState withLogo = PQrDesignerState::start(options, c);
        QCOMPARE(withLogo.currentDesign().logoUrl(), std::optional<QString>(u"https://x.test/logo.png"_s));
        QCOMPARE(withLogo.currentDesign().qrStyle().backgroundColor(), withLogo.currentDesign().cardBackgroundColor());
        // Without a restaurant logo, the design has no logo URL and a zero logo scale.
        const PQrDesignerState without = PQrDesignerState::start(options, context());
        QVERIFY(!without.currentDesign().logoUrl());
        QCOMPARE(without.currentDesign().qrStyle().logoScale(), 0.0);
    }
};

P_TEST_MAIN(TestQrDesignerState)
#include "test_qr_designer_state.moc"
