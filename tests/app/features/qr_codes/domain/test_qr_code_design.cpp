#include "app/features/qr_codes/domain/qr_code_design.h"
#include "app/features/qr_codes/domain/qr_code_design_record.h"
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "support/test_metatypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(PQrCodeDesign)
Q_DECLARE_METATYPE(PQrBrush)
Q_DECLARE_METATYPE(PQrStyle)
Q_DECLARE_METATYPE(PQrTextBlock)
Q_DECLARE_METATYPE(PQrShapeKind)

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test: %s", json);
    return document.object();
}

// The design with only the given frame, padding, QR size and radius; everything else default.
PQrCodeDesign sized(double width, double height, double padding, double qrSize, double radius)
{
    return PQrCodeDesign(std::nullopt, u"custom"_s, u"Custom"_s, width, height, qrSize, padding, 0xFFFFFFFFu, true,
                         0xFF111111u, radius, PQrStyle(), {}, std::nullopt, std::nullopt);
}

QString codePoints(int count, const QString &unit)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

// The card design model: reading stored JSON of any shape, the clamps that make a design
// renderable, the JSON form, saved-design rows and the built-in templates.
class TestQrCodeDesign : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyJsonGivesTheDefaultDesign()
    {
        const PQrCodeDesign design = PQrCodeDesign::fromJson(QJsonObject());
        QCOMPARE(design.id(), std::nullopt);
        QCOMPARE(design.templateId(), u"custom"_s);
        QCOMPARE(design.name(), u"Custom"_s);
        QCOMPARE(design.frameWidthMm(), 80.0);
        QCOMPARE(design.frameHeightMm(), 110.0);
        QCOMPARE(design.qrSizeMm(), 58.0);
        QCOMPARE(design.cardPaddingMm(), 8.0);
        QCOMPARE(design.cardBackgroundColor(), 0xFFFFFFFFu);
        QCOMPARE(design.showBorder(), true);
        QCOMPARE(design.borderColor(), 0xFF111111u);
        QCOMPARE(design.borderRadiusMm(), 3.0);
        QCOMPARE(design.qrStyle().shape(), PQrShapeKind::squares);
        QCOMPARE(design.qrStyle().moduleDensity(), 1.0);
        QCOMPARE(design.qrStyle().foreground(), PQrBrush::solid(0xFF000000u));
        QVERIFY(design.qrStyle().foreground().colors().isEmpty());
        QCOMPARE(design.qrStyle().backgroundColor(), 0xFFFFFFFFu);
        QCOMPARE(design.qrStyle().logoScale(), 0.0);
        QVERIFY(design.textBlocks().isEmpty());
        QCOMPARE(design.logoUrl(), std::nullopt);
        QCOMPARE(design.backgroundImageUrl(), std::nullopt);
        // The default-constructed design is the same one.
        QCOMPARE(PQrCodeDesign(), design);
        QCOMPARE(PQrStyle::fromJson(std::nullopt), PQrStyle());
        QCOMPARE(PQrBrush::fromJson(std::nullopt), PQrBrush::solid(0xFF000000u));
    }

    void frameClamps_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("padding");
        QTest::addColumn<double>("qrSize");
        QTest::addColumn<double>("radius");
        QTest::newRow("40 x 300, padding 30, QR 80: 50 x 160, padding (50 - 35) / 2, QR 50 - 15")
            << parse(R"({"frameWidthMm": 40, "frameHeightMm": 300, "cardPaddingMm": 30, "qrSizeMm": 80})")
            << 50.0 << 160.0 << 7.5 << 35.0 << 3.0;
        QTest::newRow("QR size not a number on 60 x 60 with padding 4: min(58, 60 - 8)")
            << parse(R"({"frameWidthMm": 60, "frameHeightMm": 60, "cardPaddingMm": 4, "qrSizeMm": "big"})")
            << 60.0 << 60.0 << 4.0 << 52.0 << 3.0;
        QTest::newRow("radius 40 on 60 x 60: 20")
            << parse(R"({"frameWidthMm": 60, "frameHeightMm": 60, "borderRadiusMm": 40})")
            << 60.0 << 60.0 << 8.0 << 44.0 << 20.0;
        QTest::newRow("radius 40 on 50 x 50: min(20, 25)")
            << parse(R"({"frameWidthMm": 50, "frameHeightMm": 50, "borderRadiusMm": 40})")
            << 50.0 << 50.0 << 7.5 << 35.0 << 20.0;
        QTest::newRow("radius below 0 and padding below 0: 0")
            << parse(R"({"borderRadiusMm": -2, "cardPaddingMm": -1})") << 80.0 << 110.0 << 0.0 << 58.0 << 0.0;
        QTest::newRow("QR 200 on 160 x 160: 100")
            << parse(R"({"frameWidthMm": 160, "frameHeightMm": 170, "qrSizeMm": 200})")
            << 160.0 << 160.0 << 8.0 << 100.0 << 3.0;
        QTest::newRow("QR 10: 35") << parse(R"({"qrSizeMm": 10})") << 80.0 << 110.0 << 8.0 << 35.0 << 3.0;
        QTest::newRow("padding 30 on 160 x 160: 20")
            << parse(R"({"frameWidthMm": 160, "frameHeightMm": 160, "cardPaddingMm": 30})")
            << 160.0 << 160.0 << 20.0 << 58.0 << 3.0;
        QTest::newRow("mistyped sizes: defaults")
            << parse(R"({"frameWidthMm": "80", "frameHeightMm": true, "cardPaddingMm": null, "borderRadiusMm": []})")
            << 80.0 << 110.0 << 8.0 << 58.0 << 3.0;
        QTest::newRow("huge numbers: upper limits")
            << parse(R"({"frameWidthMm": 1e308, "frameHeightMm": 1e308, "qrSizeMm": 1e308, "borderRadiusMm": 1e308})")
            << 160.0 << 160.0 << 8.0 << 100.0 << 20.0;
        QTest::newRow("huge negative numbers: lower limits")
            << parse(R"({"frameWidthMm": -1e308, "frameHeightMm": -1e308, "qrSizeMm": -1e308})")
            << 50.0 << 50.0 << 7.5 << 35.0 << 3.0;
    }

    void frameClamps()
    {
        QFETCH(QJsonObject, json);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, padding);
        QFETCH(double, qrSize);
        QFETCH(double, radius);
        const PQrCodeDesign design = PQrCodeDesign::fromJson(json);
        QCOMPARE(design.frameWidthMm(), width);
        QCOMPARE(design.frameHeightMm(), height);
        QCOMPARE(design.cardPaddingMm(), padding);
        QCOMPARE(design.qrSizeMm(), qrSize);
        QCOMPARE(design.borderRadiusMm(), radius);
    }

    void normalizationOfNonFiniteValues_data()
    {
        QTest::addColumn<PQrCodeDesign>("input");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("padding");
        QTest::addColumn<double>("qrSize");
        QTest::addColumn<double>("radius");
        QTest::newRow("everything NaN: defaults") << sized(notANumber, notANumber, notANumber, notANumber, notANumber) << 80.0 << 110.0 << 8.0 << 58.0 << 3.0;
        QTest::newRow("everything infinite: defaults") << sized(infinity, -infinity, infinity, -infinity, infinity) << 80.0 << 110.0 << 8.0 << 58.0 << 3.0;
        QTest::newRow("QR NaN on 60 x 60, padding 4: 52") << sized(60, 60, 4, notANumber, 3) << 60.0 << 60.0 << 4.0 << 52.0 << 3.0;
        QTest::newRow("QR NaN on 50 x 50: 35") << sized(50, 50, 8, notANumber, 3) << 50.0 << 50.0 << 7.5 << 35.0 << 3.0;
        QTest::newRow("in range: unchanged") << sized(90, 130, 8, 58, 4) << 90.0 << 130.0 << 8.0 << 58.0 << 4.0;
    }

    void normalizationOfNonFiniteValues()
    {
        QFETCH(PQrCodeDesign, input);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, padding);
        QFETCH(double, qrSize);
        QFETCH(double, radius);
        const PQrCodeDesign design = input.normalizedForRendering();
        QCOMPARE(design.frameWidthMm(), width);
        QCOMPARE(design.frameHeightMm(), height);
        QCOMPARE(design.cardPaddingMm(), padding);
        QCOMPARE(design.qrSizeMm(), qrSize);
        QCOMPARE(design.borderRadiusMm(), radius);
        QCOMPARE(design.normalizedForRendering(), design);
    }

    void colors_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<quint32>("expected");
        // Read as the border colour, whose fallback is 0xFF111111.
        const quint32 fallback = 0xFF111111u;
        QTest::newRow("#1D4ED8: opaque") << QJsonValue(u"#1D4ED8"_s) << 0xFF1D4ED8u;
        QTest::newRow("#801D4ED8: eight digits, alpha 80") << QJsonValue(u"#801D4ED8"_s) << 0x801D4ED8u;
        QTest::newRow("1D4ED8 without #") << QJsonValue(u"1D4ED8"_s) << 0xFF1D4ED8u;
        QTest::newRow("lower-case digits") << QJsonValue(u"#1d4ed8"_s) << 0xFF1D4ED8u;
        QTest::newRow("FFF: opaque 000FFF") << QJsonValue(u"FFF"_s) << 0xFF000FFFu;
        QTest::newRow("seven digits: AARRGGBB") << QJsonValue(u"1234567"_s) << 0x01234567u;
        QTest::newRow("ten digits: fallback") << QJsonValue(u"1234567890"_s) << fallback;
        QTest::newRow("zz: fallback") << QJsonValue(u"zz"_s) << fallback;
        QTest::newRow("#zz: fallback") << QJsonValue(u"#zz"_s) << fallback;
        QTest::newRow("empty text: fallback") << QJsonValue(u""_s) << fallback;
        QTest::newRow("# alone: fallback") << QJsonValue(u"#"_s) << fallback;
        QTest::newRow("blanks around: fallback") << QJsonValue(u" #FFF"_s) << fallback;
        QTest::newRow("signed text: fallback") << QJsonValue(u"-1"_s) << fallback;
        QTest::newRow("4294967295: opaque white") << QJsonValue(qint64(4294967295)) << 0xFFFFFFFFu;
        QTest::newRow("0: transparent black") << QJsonValue(0) << 0x00000000u;
        QTest::newRow("integral real counts as integer") << QJsonValue(255.0) << 0x000000FFu;
        QTest::newRow("real number: fallback") << QJsonValue(1.5) << fallback;
        QTest::newRow("negative integer: its low 32 bits") << QJsonValue(-1) << 0xFFFFFFFFu;
        QTest::newRow("wider integer: its low 32 bits") << QJsonValue(qint64(0x1FF000005LL)) << 0xFF000005u;
        QTest::newRow("boolean: fallback") << QJsonValue(true) << fallback;
        QTest::newRow("null: fallback") << QJsonValue(QJsonValue::Null) << fallback;
        QTest::newRow("object: fallback") << QJsonValue(QJsonObject{{"a", 1}}) << fallback;
        QTest::newRow("1e300: fallback") << QJsonValue(1e300) << fallback;
    }

    void colors()
    {
        QFETCH(QJsonValue, value);
        QFETCH(quint32, expected);
        const PQrCodeDesign design = PQrCodeDesign::fromJson(QJsonObject{{"borderColor", value}});
        QCOMPARE(design.borderColor(), QRgb(expected));
    }

    void colorFallbacksOfEachField()
    {
        const QJsonObject json = parse(R"({"cardBackgroundColor": "zz", "borderColor": "zz",
            "qrStyle": {"backgroundColor": "zz", "foreground": {"kind": "solid", "color": "zz"}},
            "textBlocks": [{"id": "a", "color": "zz"}]})");
        const PQrCodeDesign design = PQrCodeDesign::fromJson(json);
        QCOMPARE(design.cardBackgroundColor(), 0xFFFFFFFFu);
        QCOMPARE(design.borderColor(), 0xFF111111u);
        QCOMPARE(design.qrStyle().backgroundColor(), 0xFFFFFFFFu);
        QCOMPARE(design.qrStyle().foreground(), PQrBrush::solid(0xFF000000u));
        QCOMPARE(design.textBlocks().at(0).color(), 0xFF000000u);
    }

    void brushes_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<PQrBrush>("expected");
        QTest::newRow("gradient #FF0000 and zz: red to black")
            << parse("{\"kind\": \"linearGradient\", \"colors\": [\"#FF0000\", \"zz\"]}")
            << PQrBrush::linearGradient({0xFFFF0000u, 0xFF000000u});
        QTest::newRow("gradient of one colour: solid in it")
            << parse("{\"kind\": \"linearGradient\", \"colors\": [\"#00FF00\"], \"color\": \"#0000FF\"}")
            << PQrBrush::solid(0xFF00FF00u);
        QTest::newRow("gradient of five colours: the first four")
            << parse(R"({"kind": "linearGradient", "colors": [1, 2, 3, 4, 5]})")
            << PQrBrush::linearGradient({1u, 2u, 3u, 4u});
        QTest::newRow("gradient without colours: solid black")
            << parse("{\"kind\": \"linearGradient\", \"color\": \"#0000FF\"}") << PQrBrush::solid(0xFF000000u);
        QTest::newRow("gradient with colours not a list: solid black")
            << parse("{\"kind\": \"linearGradient\", \"colors\": \"#FF0000\"}") << PQrBrush::solid(0xFF000000u);
        QTest::newRow("gradient corners read and clamped")
            << parse(R"({"kind": "linearGradient", "colors": [1, 2], "begin": {"x": 5, "y": "a"}, "end": {"x": -0.5}})")
            << PQrBrush::linearGradient({1u, 2u}, {1, -1}, {-0.5, 1});
        QTest::newRow("gradient corners not objects: the corners")
            << parse(R"({"kind": "linearGradient", "colors": [1, 2], "begin": [0, 0], "end": 3})")
            << PQrBrush::linearGradient({1u, 2u});
        QTest::newRow("solid") << parse("{\"kind\": \"solid\", \"color\": \"#7C2D12\"}") << PQrBrush::solid(0xFF7C2D12u);
        QTest::newRow("solid drops gradient data")
            << parse(R"({"kind": "solid", "color": 5, "colors": [1, 2], "begin": {"x": 0, "y": 0}})")
            << PQrBrush::solid(5u);
        QTest::newRow("unknown kind: solid")
            << parse(R"({"kind": "radialGradient", "color": 7, "colors": [1, 2]})") << PQrBrush::solid(7u);
        QTest::newRow("kind in another letter case: solid")
            << parse(R"({"kind": "LinearGradient", "color": 7, "colors": [1, 2]})") << PQrBrush::solid(7u);
        QTest::newRow("kind not text: solid") << parse(R"({"kind": 1, "color": 7})") << PQrBrush::solid(7u);
    }

    void brushes()
    {
        QFETCH(QJsonObject, json);
        QFETCH(PQrBrush, expected);
        const PQrBrush brush = PQrBrush::fromJson(json);
        QCOMPARE(brush, expected);
        // Read inside a design, the brush is the same.
        const PQrCodeDesign design =
            PQrCodeDesign::fromJson(QJsonObject{{"qrStyle", QJsonObject{{"foreground", json}}}});
        QCOMPARE(design.qrStyle().foreground(), expected);
        if (expected.isGradient())
            QCOMPARE(brush.color(), 0xFF000000u);
    }

    void brushNormalization_data()
    {
        QTest::addColumn<PQrBrush>("input");
        QTest::addColumn<PQrBrush>("expected");
        QTest::newRow("gradient of five: the first four")
            << PQrBrush::linearGradient({1u, 2u, 3u, 4u, 5u}) << PQrBrush::linearGradient({1u, 2u, 3u, 4u});
        QTest::newRow("gradient of one: solid in it")
            << PQrBrush(PQrBrushKind::linearGradient, 9u, {7u}, {0, 0}, {0, 0}) << PQrBrush::solid(7u);
        QTest::newRow("gradient of none: solid in its own colour")
            << PQrBrush(PQrBrushKind::linearGradient, 9u, {}, {0, 0}, {0, 0}) << PQrBrush::solid(9u);
        QTest::newRow("gradient corners clamped, colour black")
            << PQrBrush(PQrBrushKind::linearGradient, 9u, {1u, 2u}, {-3, 0.5}, {2, 4})
            << PQrBrush::linearGradient({1u, 2u}, {-1, 0.5}, {1, 1});
        QTest::newRow("gradient corner not finite: the default corner")
            << PQrBrush(PQrBrushKind::linearGradient, 0u, {1u, 2u}, {notANumber, 0}, {0.5, infinity})
            << PQrBrush::linearGradient({1u, 2u}, {-1, -1}, {1, 1});
        QTest::newRow("solid drops its gradient data")
            << PQrBrush(PQrBrushKind::solid, 9u, {1u, 2u}, {0, 0}, {0, 0}) << PQrBrush::solid(9u);
    }

    void brushNormalization()
    {
        QFETCH(PQrBrush, input);
        QFETCH(PQrBrush, expected);
        QCOMPARE(input.normalized(), expected);
        const PQrCodeDesign design =
            PQrCodeDesign().copyWith({.qrStyle = PQrStyle().copyWith({.foreground = input})}).normalizedForRendering();
        QCOMPARE(design.qrStyle().foreground(), expected);
    }

    void style_data()
    {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<PQrStyle>("expected");
        const PQrBrush black = PQrBrush::solid(0xFF000000u);
        QTest::newRow("not an object: default") << QJsonValue(u"dots"_s) << PQrStyle();
        QTest::newRow("empty object: default") << QJsonValue(QJsonObject()) << PQrStyle();
        QTest::newRow("all set") << QJsonValue(parse("{\"shape\": \"dots\", \"moduleDensity\": 0.75,"
                " \"foreground\": {\"kind\": \"solid\", \"color\": \"#7C2D12\"}, \"backgroundColor\": \"#FFF7ED\", \"logoScale\": 0.18}"))
                                 << PQrStyle(PQrShapeKind::dots, 0.75, PQrBrush::solid(0xFF7C2D12u), 0xFFFFF7EDu, 0.18);
        QTest::newRow("unknown shape, density and logo out of range")
            << QJsonValue(parse(R"({"shape": "circle", "moduleDensity": 0.2, "logoScale": 0.5})"))
            << PQrStyle(PQrShapeKind::squares, 0.5, black, 0xFFFFFFFFu, 0.25);
        QTest::newRow("shape in another letter case, density above 1, negative logo")
            << QJsonValue(parse(R"({"shape": "Dots", "moduleDensity": 3, "logoScale": -1})"))
            << PQrStyle(PQrShapeKind::squares, 1, black, 0xFFFFFFFFu, 0);
        QTest::newRow("mistyped values: defaults")
            << QJsonValue(parse(R"({"shape": 2, "moduleDensity": "0.6", "foreground": "red", "backgroundColor": [],
                "logoScale": true})"))
            << PQrStyle();
        QTest::newRow("each shape: smooth") << QJsonValue(parse(R"({"shape": "smooth"})"))
                                            << PQrStyle().copyWith({.shape = PQrShapeKind::smooth});
        QTest::newRow("each shape: custom") << QJsonValue(parse(R"({"shape": "custom"})"))
                                            << PQrStyle().copyWith({.shape = PQrShapeKind::custom});
    }

    void style()
    {
        QFETCH(QJsonValue, json);
        QFETCH(PQrStyle, expected);
        const PQrCodeDesign design = PQrCodeDesign::fromJson(QJsonObject{{"qrStyle", json}});
        QCOMPARE(design.qrStyle(), expected);
    }

    void textBlocks_data()
    {
        QTest::addColumn<QJsonValue>("blocks");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("one letter, the same with blanks, two empty ids: two blocks")
            << QJsonValue(parse(R"({"b": [{"id": "a"}, {"id": " a "}, {"id": ""}, {"id": ""}]})").value("b"))
            << QStringList{u"a"_s, u"text"_s};
        QTest::newRow("nine blocks: the first eight")
            << QJsonValue(parse(R"({"b": [{"id": "1"}, {"id": "2"}, {"id": "3"}, {"id": "4"}, {"id": "5"},
                {"id": "6"}, {"id": "7"}, {"id": "8"}, {"id": "9"}]})").value("b"))
            << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s};
        QTest::newRow("elements that are not objects are skipped")
            << QJsonValue(parse(R"({"b": [1, {"id": "x"}, "y", null, [], {"id": "z"}]})").value("b"))
            << QStringList{u"x"_s, u"z"_s};
        QTest::newRow("only the first eight elements are looked at")
            << QJsonValue(parse(R"({"b": [1, 2, 3, 4, 5, 6, 7, {"id": "h"}, {"id": "late"}]})").value("b"))
            << QStringList{u"h"_s};
        QTest::newRow("id missing or not text: text; duplicates dropped")
            << QJsonValue(parse(R"({"b": [{}, {"id": 5}, {"id": "headline"}]})").value("b"))
            << QStringList{u"text"_s, u"headline"_s};
        QTest::newRow("not a list: none") << QJsonValue(QJsonObject{{"id", "a"}}) << QStringList{};
        QTest::newRow("long id: 64 code points")
            << QJsonValue(QJsonArray{QJsonObject{{"id", codePoints(70, u"i"_s)}}}) << QStringList{codePoints(64, u"i"_s)};
    }

    void textBlocks()
    {
        QFETCH(QJsonValue, blocks);
        QFETCH(QStringList, ids);
        const PQrCodeDesign design = PQrCodeDesign::fromJson(QJsonObject{{"textBlocks", blocks}});
        QStringList actual;
        for (const PQrTextBlock &block : design.textBlocks())
            actual.append(block.id());
        QCOMPARE(actual, ids);
    }

    void textBlockFields_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<PQrTextBlock>("expected");
        QTest::newRow("empty: defaults") << QJsonObject()
                                         << PQrTextBlock(u"text"_s, QString(), PQrTextPosition::bottom, true, 16,
                                                         QFont::Bold, 0xFF000000u);
        QTest::newRow("all set")
            << parse("{\"id\": \"headline\", \"text\": \"Hi {Restaurant}\", \"position\": \"left\", \"visible\": false,"
                " \"fontSizePt\": 13, \"fontWeight\": 300.0, \"color\": \"#111827\"}")
            << PQrTextBlock(u"headline"_s, u"Hi {Restaurant}"_s, PQrTextPosition::left, false, 13, QFont::Light,
                            0xFF111827u);
        QTest::newRow("text kept with its blanks; weight 650: 700; size 100: 28")
            << parse(R"({"id": "t", "text": "  Table 4  ", "fontSizePt": 100, "fontWeight": 650})")
            << PQrTextBlock(u"t"_s, u"  Table 4  "_s, PQrTextPosition::bottom, true, 28, QFont::Bold, 0xFF000000u);
        QTest::newRow("size 2: 8; weight 900; position right")
            << parse(R"({"id": "t", "fontSizePt": 2, "fontWeight": 900, "position": "right"})")
            << PQrTextBlock(u"t"_s, QString(), PQrTextPosition::right, true, 8, QFont::Black, 0xFF000000u);
        QTest::newRow("mistyped: defaults")
            << parse(R"({"id": "t", "text": 5, "position": "middle", "visible": "no", "fontSizePt": "big",
                "fontWeight": "300", "color": 1.5})")
            << PQrTextBlock(u"t"_s, QString(), PQrTextPosition::bottom, true, 16, QFont::Bold, 0xFF000000u);
        QTest::newRow("weight 100 and 0")
            << parse(R"({"id": "t", "fontWeight": 100, "position": "top"})")
            << PQrTextBlock(u"t"_s, QString(), PQrTextPosition::top, true, 16, QFont::Thin, 0xFF000000u);
        QTest::newRow("weight 0: 700") << parse(R"({"id": "t", "fontWeight": 0})")
                                        << PQrTextBlock(u"t"_s, QString(), PQrTextPosition::bottom, true, 16,
                                                        QFont::Bold, 0xFF000000u);
    }

    void textBlockFields()
    {
        QFETCH(QJsonObject, json);
        QFETCH(PQrTextBlock, expected);
        QCOMPARE(PQrTextBlock::fromJson(json), expected);
        const PQrCodeDesign design = PQrCodeDesign::fromJson(QJsonObject{{"textBlocks", QJsonArray{json}}});
        QCOMPARE(design.textBlocks(), QList<PQrTextBlock>{expected});
    }

    void textsAreCutByCodePoints()
    {
        // 501 emoji (surrogate pairs): 500 remain, none split.
        const QString emoji = QString::fromUcs4(U"\U0001F37D");
        const QJsonObject json{{"textBlocks", QJsonArray{QJsonObject{{"id", "t"}, {"text", codePoints(501, emoji)}}}}};
        const QString text = PQrCodeDesign::fromJson(json).textBlocks().at(0).text();
        QCOMPARE(text, codePoints(500, emoji));
        QCOMPARE(text.size(), 1000);

        // A lone surrogate counts as one code point.
        const QString lone = QString(QChar(0xD83C)) + codePoints(600, u"x"_s);
        const PQrCodeDesign withLone =
            PQrCodeDesign::fromJson(QJsonObject{{"textBlocks", QJsonArray{QJsonObject{{"text", lone}}}}});
        QCOMPARE(withLone.textBlocks().at(0).text(), lone.left(500));

        // Names: 100 code points; template ids: 64; design ids: 128.
        const PQrCodeDesign long_ = PQrCodeDesign::fromJson(QJsonObject{
            {"name", codePoints(150, emoji)}, {"templateId", codePoints(70, u"t"_s)}, {"id", codePoints(200, u"d"_s)}});
        QCOMPARE(long_.name(), codePoints(100, emoji));
        QCOMPARE(long_.templateId(), codePoints(64, u"t"_s));
        QCOMPARE(long_.id(), std::optional<QString>(codePoints(128, u"d"_s)));

        // Normalising a design built in code cuts the same way.
        const PQrTextBlock longBlock(u"t"_s, codePoints(501, emoji), PQrTextPosition::top, true, notANumber, QFont::Bold, 0u);
        const PQrCodeDesign built = PQrCodeDesign().copyWith({.textBlocks = QList<PQrTextBlock>{longBlock}});
        const PQrTextBlock normalized = built.normalizedForRendering().textBlocks().at(0);
        QCOMPARE(normalized.text(), codePoints(500, emoji));
        QCOMPARE(normalized.fontSizePt(), 16.0);
    }

    void texts_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<QString>("templateId");
        QTest::addColumn<QString>("name");
        QTest::newRow("trimmed") << parse(R"({"id": "  abc  ", "templateId": " dots-bistro ", "name": " Summer "})")
                                 << std::optional<QString>(u"abc"_s) << u"dots-bistro"_s << u"Summer"_s;
        QTest::newRow("blank: none and the defaults") << parse(R"({"id": "  ", "templateId": " ", "name": ""})")
                                                      << std::optional<QString>() << u"custom"_s << u"Custom"_s;
        QTest::newRow("not text: none and the defaults") << parse(R"({"id": 42, "templateId": [], "name": false})")
                                                         << std::optional<QString>() << u"custom"_s << u"Custom"_s;
    }

    void texts()
    {
        QFETCH(QJsonObject, json);
        QFETCH(std::optional<QString>, id);
        QFETCH(QString, templateId);
        QFETCH(QString, name);
        const PQrCodeDesign design = PQrCodeDesign::fromJson(json);
        QCOMPARE(design.id(), id);
        QCOMPARE(design.templateId(), templateId);
        QCOMPARE(design.name(), name);
    }

    void showBorder_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("text: true") << QJsonValue(u"no"_s) << true;
        QTest::newRow("0: true") << QJsonValue(0) << true;
        QTest::newRow("null: true") << QJsonValue(QJsonValue::Null) << true;
    }

    void showBorder()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        QCOMPARE(PQrCodeDesign::fromJson(QJsonObject{{"showBorder", value}}).showBorder(), expected);
    }

    void links_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        const QString longPath = u"https://cdn.example.com/"_s;
        QTest::newRow("secure link with blanks around: trimmed")
            << QJsonValue(u"  https://cdn.example.com/logo.png  "_s)
            << std::optional<QString>(u"https://cdn.example.com/logo.png"_s);
        QTest::newRow("plain http with port and query") << QJsonValue(u"http://127.0.0.1:8080/a.png?v=2"_s)
                                                        << std::optional<QString>(u"http://127.0.0.1:8080/a.png?v=2"_s);
        QTest::newRow("@ in the path is allowed") << QJsonValue(u"https://host.example/a@2x.png"_s)
                                                  << std::optional<QString>(u"https://host.example/a@2x.png"_s);
        QTest::newRow("other scheme") << QJsonValue(u"ftp://cdn.example.com/logo.png"_s) << none;
        QTest::newRow("file scheme") << QJsonValue(u"file:///etc/passwd"_s) << none;
        QTest::newRow("javascript") << QJsonValue(u"javascript:alert(1)"_s) << none;
        QTest::newRow("user information") << QJsonValue(u"https://user:secret@cdn.example.com/logo.png"_s) << none;
        QTest::newRow("@ in the authority") << QJsonValue(u"https://cdn.example.com@evil.example/logo.png"_s) << none;
        QTest::newRow("space inside") << QJsonValue(u"https://cdn.example.com/my logo.png"_s) << none;
        QTest::newRow("tab inside") << QJsonValue(u"https://cdn.example.com/\tlogo.png"_s) << none;
        QTest::newRow("no host") << QJsonValue(u"https:///logo.png"_s) << none;
        QTest::newRow("no authority") << QJsonValue(u"https:logo.png"_s) << none;
        QTest::newRow("bare file name") << QJsonValue(u"logo.png"_s) << none;
        QTest::newRow("2049 characters") << QJsonValue(longPath + codePoints(2049 - longPath.size(), u"a"_s)) << none;
        QTest::newRow("2048 characters")
            << QJsonValue(longPath + codePoints(2048 - longPath.size(), u"a"_s))
            << std::optional<QString>(longPath + codePoints(2048 - longPath.size(), u"a"_s));
        QTest::newRow("empty") << QJsonValue(u""_s) << none;
        QTest::newRow("not text") << QJsonValue(42) << none;
    }

    void links()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<QString>, expected);
        const PQrCodeDesign design = PQrCodeDesign::fromJson(QJsonObject{{"logoUrl", value}, {"backgroundImageUrl", value}});
        QCOMPARE(design.logoUrl(), expected);
        QCOMPARE(design.backgroundImageUrl(), expected);
        // A design built in code is cleaned the same way before rendering.
        if (value.isString()) {
            const PQrCodeDesign built = PQrCodeDesign().copyWith({.logoUrl = value.toString()});
            QCOMPARE(built.normalizedForRendering().logoUrl(), expected);
        }
    }

    void resolveTemplateText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("restaurant");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("template headline with blanks around")
            << u"  Danke, dass du bei {Restaurant} warst!  "_s << u"Bistro Rosa"_s << u"Table 4"_s
            << u"Danke, dass du bei Bistro Rosa warst!"_s;
        QTest::newRow("{Tisch} is the table") << u"{Tisch}"_s << u"Bistro Rosa"_s << u"Table 4"_s << u"Table 4"_s;
        QTest::newRow("every restaurant placeholder, every occurrence")
            << u"{restaurantName}|{Restaurant}|{restaurant}|{Restaurantname}|{Restaurant}"_s << u"R"_s << u"T"_s
            << u"R|R|R|R|R"_s;
        QTest::newRow("a restaurant name holding {tableName} gets the table")
            << u"{Restaurant}: {tableName}"_s << u"Bar {tableName}"_s << u"Table 9"_s << u"Bar Table 9: Table 9"_s;
        QTest::newRow("other braces stay") << u"{RESTAURANT} {table}"_s << u"R"_s << u"T"_s << u"{RESTAURANT} {table}"_s;
        QTest::newRow("nothing left: empty") << u"  {tableName}  "_s << u"R"_s << u""_s << u""_s;
    }

    void resolveTemplateText()
    {
        QFETCH(QString, text);
        QFETCH(QString, restaurant);
        QFETCH(QString, table);
        QFETCH(QString, expected);
        QCOMPARE(::resolveTemplateText(text, restaurant, table), expected);
    }

    void toJsonWritesTheKeysItShould()
    {
        const PQrCodeDesign design = PQrCodeTemplate::classicSafe().toDesign().copyWith({.id = u"d-1"_s});
        const QJsonObject withId = design.toJson();
        QCOMPARE(withId.value("id").toString(), u"d-1"_s);
        QVERIFY(!design.toJson(false).contains("id"));
        QVERIFY(!withId.contains("logoUrl"));
        QVERIFY(!withId.contains("backgroundImageUrl"));
        const QStringList keys{u"borderColor"_s, u"borderRadiusMm"_s, u"cardBackgroundColor"_s, u"cardPaddingMm"_s,
                               u"frameHeightMm"_s, u"frameWidthMm"_s, u"id"_s, u"name"_s, u"qrSizeMm"_s,
                               u"qrStyle"_s, u"showBorder"_s, u"templateId"_s, u"textBlocks"_s};
        QCOMPARE(withId.keys(), keys);
        QCOMPARE(withId.value("cardBackgroundColor").toInteger(), qint64(4294967295));
        QCOMPARE(withId.value("borderColor").toInteger(), qint64(0xFF111111));
        const QJsonObject style = withId.value("qrStyle").toObject();
        QCOMPARE(style.value("shape").toString(), u"squares"_s);
        QCOMPARE(style.value("foreground").toObject(), (QJsonObject{{"kind", "solid"}, {"color", qint64(0xFF000000)}}));
        const QJsonObject block = withId.value("textBlocks").toArray().at(0).toObject();
        QCOMPARE(block, (QJsonObject{{"id", "table"}, {"text", "{tableName}"}, {"position", "bottom"}, {"visible", true},
                                     {"fontSizePt", 14}, {"fontWeight", 700}, {"color", qint64(0xFF000000)}}));

        const PQrCodeDesign withLinks = design.copyWith({.logoUrl = u"https://cdn.example.com/l.png"_s});
        QCOMPARE(withLinks.toJson().value("logoUrl").toString(), u"https://cdn.example.com/l.png"_s);

        const QJsonObject gradient = PQrCodeTemplate::byId(u"smooth-brand"_s)->design().qrStyle().foreground().toJson();
        QCOMPARE(gradient, parse(R"({"kind": "linearGradient", "colors": [4279590639, 4279150057],
            "begin": {"x": -1, "y": -1}, "end": {"x": 1, "y": 1}})"));
    }

    void jsonRoundTrips()
    {
        QList<PQrCodeDesign> designs;
        for (const PQrCodeTemplate &entry : PQrCodeTemplate::all())
            designs.append(entry.toDesign());
        designs.append(PQrCodeDesign::fromJson(parse("{\"id\": \"abc\", \"templateId\": \"custom\", \"name\": \"Mine\","
                " \"frameWidthMm\": 70.5, \"frameHeightMm\": 99.25, \"qrSizeMm\": 40.125, \"cardPaddingMm\": 3.5,"
                " \"cardBackgroundColor\": \"#80FFEEDD\", \"showBorder\": false, \"borderColor\": 0, \"borderRadiusMm\": 0,"
                " \"qrStyle\": {\"shape\": \"custom\", \"moduleDensity\": 0.55, \"backgroundColor\": 16777215, \"logoScale\": 0.25,"
                " \"foreground\": {\"kind\": \"linearGradient\", \"colors\": [1, 2, 3, 4], \"begin\": {\"x\": 0.25, \"y\": -0.75},"
                " \"end\": {\"x\": 1, \"y\": 0}}},"
                " \"textBlocks\": [{\"id\": \"headline\", \"text\": \" Hallo {Restaurant} \", \"position\": \"left\", \"visible\": false,"
                " \"fontSizePt\": 8, \"fontWeight\": 100, \"color\": 4294967295}],"
                " \"logoUrl\": \"https://cdn.example.com/logo.png\", \"backgroundImageUrl\": \"http://cdn.example.com/bg.png\"}")));
        for (const PQrCodeDesign &design : std::as_const(designs)) {
            QCOMPARE(PQrCodeDesign::fromJson(design.toJson()), design);
            // Through text, as the backend stores it.
            const QJsonObject stored = QJsonDocument::fromJson(QJsonDocument(design.toJson()).toJson()).object();
            QCOMPARE(PQrCodeDesign::fromJson(stored), design);
            QCOMPARE(qHash(PQrCodeDesign::fromJson(stored)), qHash(design));
            // Without its id it is the same design without id.
            QCOMPARE(PQrCodeDesign::fromJson(design.toJson(false)), design.copyWith({.clearId = true}));
        }
    }

    // Every field of a stored design replaced by values of every wrong kind: the design still reads,
    // is already in renderable form and survives its own JSON.
    void malformedStoredDesignsStillRead_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList paths{u"id"_s, u"templateId"_s, u"name"_s, u"frameWidthMm"_s, u"frameHeightMm"_s,
                                u"qrSizeMm"_s, u"cardPaddingMm"_s, u"cardBackgroundColor"_s, u"showBorder"_s,
                                u"borderColor"_s, u"borderRadiusMm"_s, u"qrStyle"_s, u"textBlocks"_s, u"logoUrl"_s,
                                u"backgroundImageUrl"_s, u"qrStyle.shape"_s, u"qrStyle.moduleDensity"_s,
                                u"qrStyle.foreground"_s, u"qrStyle.backgroundColor"_s, u"qrStyle.logoScale"_s,
                                u"qrStyle.foreground.kind"_s, u"qrStyle.foreground.color"_s,
                                u"qrStyle.foreground.colors"_s, u"qrStyle.foreground.begin"_s,
                                u"qrStyle.foreground.end"_s, u"textBlocks.0"_s, u"textBlocks.0.id"_s,
                                u"textBlocks.0.text"_s, u"textBlocks.0.position"_s, u"textBlocks.0.visible"_s,
                                u"textBlocks.0.fontSizePt"_s, u"textBlocks.0.fontWeight"_s, u"textBlocks.0.color"_s};
        for (const QString &path : paths)
            QTest::newRow(qPrintable(path)) << path;
    }

    void malformedStoredDesignsStillRead()
    {
        QFETCH(QString, path);
        const QList<QJsonValue> junk{QJsonValue(QJsonValue::Null), QJsonValue(true), QJsonValue(-1e308),
                                     QJsonValue(1e308), QJsonValue(0), QJsonValue(-0.5), QJsonValue(u"zz"_s),
                                     QJsonValue(u""_s), QJsonValue(u"   "_s), QJsonValue(QJsonArray{1, u"x"_s}),
                                     QJsonValue(QJsonObject{{"x", "y"}}), QJsonValue(u"linearGradient"_s)};
        const QJsonObject base = PQrCodeTemplate::byId(u"smooth-brand"_s)->toDesign().toJson();
        for (const QJsonValue &value : junk) {
            const QJsonObject json = replaced(base, path.split(u'.'), value);
            const PQrCodeDesign design = PQrCodeDesign::fromJson(json);
            QCOMPARE(design.normalizedForRendering(), design);
            QCOMPARE(PQrCodeDesign::fromJson(design.toJson()), design);
            QVERIFY(design.frameWidthMm() >= 50 && design.frameWidthMm() <= 160);
            QVERIFY(design.qrSizeMm() >= 35 && design.qrSizeMm() <= 100);
            QVERIFY(design.qrStyle().foreground().colors().size() <= 4);
            QVERIFY(design.qrStyle().foreground().colors().size() != 1);
        }
    }

    void copyWith()
    {
        const PQrCodeDesign design = PQrCodeDesign::fromJson(parse("{\"id\": \"d\", \"cardPaddingMm\": 5,"
                " \"borderColor\": 1, \"borderRadiusMm\": 2, \"logoUrl\": \"https://a.example/l.png\","
                " \"backgroundImageUrl\": \"https://a.example/b.png\"}"));
        QCOMPARE(design.copyWith({}), design);
        // Not clamped.
        const PQrCodeDesign resized = design.copyWith({.frameWidthMm = 10, .qrSizeMm = 500});
        QCOMPARE(resized.frameWidthMm(), 10.0);
        QCOMPARE(resized.qrSizeMm(), 500.0);
        // The clear flags win over a given value.
        QCOMPARE(design.copyWith({.id = u"x"_s, .clearId = true}).id(), std::nullopt);
        QCOMPARE(design.copyWith({.id = u"x"_s}).id(), std::optional<QString>(u"x"_s));
        QCOMPARE(design.copyWith({.logoUrl = u"https://b.example/l.png"_s, .clearLogoUrl = true}).logoUrl(), std::nullopt);
        // These are always kept.
        const PQrCodeDesign changed = design.copyWith({.templateId = u"t"_s, .name = u"n"_s, .cardBackgroundColor = 7u,
                                                       .showBorder = false, .textBlocks = QList<PQrTextBlock>{PQrTextBlock()}});
        QCOMPARE(changed.cardPaddingMm(), 5.0);
        QCOMPARE(changed.borderColor(), 1u);
        QCOMPARE(changed.borderRadiusMm(), 2.0);
        QCOMPARE(changed.backgroundImageUrl(), std::optional<QString>(u"https://a.example/b.png"_s));
        QCOMPARE(changed.templateId(), u"t"_s);
        QCOMPARE(changed.name(), u"n"_s);
        QCOMPARE(changed.cardBackgroundColor(), 7u);
        QCOMPARE(changed.showBorder(), false);
        QCOMPARE(changed.textBlocks().size(), 1);
        QVERIFY(changed != design);

        const PQrStyle style = design.qrStyle().copyWith({.moduleDensity = 0.1, .logoScale = 9});
        QCOMPARE(style.moduleDensity(), 0.1);
        QCOMPARE(style.logoScale(), 9.0);
        QCOMPARE(style.shape(), design.qrStyle().shape());
    }

    void records_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("designName");
        QTest::addColumn<bool>("isDefault");
        QTest::newRow("row name wins") << parse(R"({"id": "r1", "restaurant_id": "rest", "name": "Row",
            "design": {"name": "Inner", "qrSizeMm": 40}, "is_default": true,
            "created_at": "2026-01-02T03:04:05.123456Z", "updated_at": "2026-01-03T00:00:00Z"})")
                                       << u"Row"_s << u"Row"_s << true;
        QTest::newRow("no row name: QR design, and the design keeps Summer")
            << parse(R"({"id": "r1", "restaurant_id": "rest", "design": {"name": "Summer"},
                "created_at": "2026-01-02T03:04:05Z", "updated_at": "2026-01-02T03:04:05Z"})")
            << u"QR design"_s << u"Summer"_s << false;
        QTest::newRow("null name and null default count as absent")
            << parse(R"({"id": "r1", "restaurant_id": "rest", "name": null, "is_default": null, "design": {},
                "created_at": "2026-01-02T03:04:05Z", "updated_at": "2026-01-02T03:04:05Z"})")
            << u"QR design"_s << u"Custom"_s << false;
        QTest::newRow("design not an object: the default design")
            << parse(R"({"id": "r1", "restaurant_id": "rest", "name": "Row", "design": "x",
                "created_at": "2026-01-02T03:04:05Z", "updated_at": "2026-01-02T03:04:05Z"})")
            << u"Row"_s << u"Row"_s << false;
        QTest::newRow("row name not normalised again")
            << parse(R"({"id": "r1", "restaurant_id": "rest", "name": "  padded  ", "design": {},
                "created_at": "2026-01-02T03:04:05Z", "updated_at": "2026-01-02T03:04:05Z"})")
            << u"  padded  "_s << u"  padded  "_s << false;
        const QString hundred = QString(99, u'a') + u"😀"_s;
        QTest::newRow("row name cut to 100 code points, a pair kept whole")
            << QJsonObject{{"id", "r1"}, {"restaurant_id", "rest"}, {"name", hundred + u"bbb"_s}, {"design", QJsonObject()},
                           {"created_at", "2026-01-02T03:04:05Z"}, {"updated_at", "2026-01-02T03:04:05Z"}}
            << hundred << hundred << false;
        QTest::newRow("design map name cut too")
            << QJsonObject{{"id", "r1"}, {"restaurant_id", "rest"}, {"design", QJsonObject{{"name", hundred + u"bbb"_s}}},
                           {"created_at", "2026-01-02T03:04:05Z"}, {"updated_at", "2026-01-02T03:04:05Z"}}
            << u"QR design"_s << hundred << false;
        QTest::newRow("a mistyped design name does not matter when the row has one")
            << parse(R"({"id": "r1", "restaurant_id": "rest", "name": "Row", "design": {"name": 5},
                "created_at": "2026-01-02T03:04:05Z", "updated_at": "2026-01-02T03:04:05Z"})")
            << u"Row"_s << u"Row"_s << false;
    }

    void records()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, name);
        QFETCH(QString, designName);
        QFETCH(bool, isDefault);
        const PQrCodeDesignRecord record = PQrCodeDesignRecord::fromJson(row);
        QCOMPARE(record.id(), u"r1"_s);
        QCOMPARE(record.restaurantId(), u"rest"_s);
        QCOMPARE(record.name(), name);
        QCOMPARE(record.design().name(), designName);
        QCOMPARE(record.design().id(), std::optional<QString>(u"r1"_s));
        QCOMPARE(record.isDefault(), isDefault);
        QCOMPARE(record.createdAt(), *PUtcTimestamp::parse(row.value("created_at").toString()));
        // The row's JSON reads back to the same record (the row name then also names the design).
        if (name == designName)
            QCOMPARE(PQrCodeDesignRecord::fromJson(record.toJson()), record);
        else
            QCOMPARE(PQrCodeDesignRecord::fromJson(record.toJson()).design().name(), name);
        QCOMPARE(record.toJson().value("design").toObject().value("id").toString(), u"r1"_s);
    }

    void badRecordsFail_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("typeName");
        const QJsonObject good = parse(R"({"id": "r1", "restaurant_id": "rest", "name": "Row", "design": {},
            "is_default": false, "created_at": "2026-01-02T03:04:05Z", "updated_at": "2026-01-02T03:04:05Z"})");
        auto with = [&good](const char *key, const QJsonValue &value) {
            QJsonObject row = good;
            row.insert(QLatin1String(key), value);
            return row;
        };
        auto without = [&good](const char *key) {
            QJsonObject row = good;
            row.remove(QLatin1String(key));
            return row;
        };
        QTest::newRow("no id") << without("id") << u"TypeError"_s;
        QTest::newRow("id a number") << with("id", 5) << u"TypeError"_s;
        QTest::newRow("no restaurant id") << without("restaurant_id") << u"TypeError"_s;
        QTest::newRow("name a number") << with("name", 5) << u"TypeError"_s;
        QTest::newRow("is_default a text") << with("is_default", u"yes"_s) << u"TypeError"_s;
        QTest::newRow("no created_at") << without("created_at") << u"TypeError"_s;
        QTest::newRow("created_at unreadable") << with("created_at", u"yesterday"_s) << u"FormatException"_s;
        QTest::newRow("updated_at a number") << with("updated_at", 5) << u"TypeError"_s;
        QTest::newRow("id longer than a design id") << with("id", QString(129, u'i')) << u"FormatException"_s;
        QJsonObject mistypedDesignName = without("name");
        mistypedDesignName.insert("design", QJsonObject{{"name", 5}});
        QTest::newRow("no row name and a design name that is not text") << mistypedDesignName << u"TypeError"_s;
    }

    // A name of 10 MB from the backend is kept at the 100 characters the owner can type.
    void hugeRecordNamesAreCutWhenRead()
    {
        const QJsonObject row{{"id", "r1"},
                              {"restaurant_id", "rest"},
                              {"name", QString(10 * 1024 * 1024, u'n')},
                              {"design", QJsonObject{{"name", QString(10 * 1024 * 1024, u'm')}}},
                              {"created_at", "2026-01-02T03:04:05Z"},
                              {"updated_at", "2026-01-02T03:04:05Z"}};
        const PQrCodeDesignRecord record = PQrCodeDesignRecord::fromJson(row);
        QCOMPARE(record.name(), QString(100, u'n'));
        QCOMPARE(record.design().name(), QString(100, u'n'));
        QJsonObject unnamed = row;
        unnamed.remove("name");
        QCOMPARE(PQrCodeDesignRecord::fromJson(unnamed).design().name(), QString(100, u'm'));
        // An id of exactly the design's 128 characters still reads.
        QJsonObject longId = row;
        longId.insert("id", QString(128, u'i'));
        QCOMPARE(PQrCodeDesignRecord::fromJson(longId).id(), QString(128, u'i'));
    }

    void badRecordsFail()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, typeName);
        try {
            PQrCodeDesignRecord::fromJson(row);
            QFAIL("the row was accepted");
        } catch (const PException &error) {
            QCOMPARE(error.typeName(), typeName);
        }
    }

    void templates()
    {
        const QList<PQrCodeTemplate> &all = PQrCodeTemplate::all();
        QStringList ids;
        QStringList labels;
        for (const PQrCodeTemplate &entry : all) {
            ids.append(entry.id());
            labels.append(entry.label());
            const PQrCodeDesign design = entry.toDesign();
            QCOMPARE(design.id(), std::nullopt);
            QCOMPARE(design.templateId(), entry.id());
            QCOMPARE(design.name(), entry.label());
            QCOMPARE(design.showBorder(), true);
            QCOMPARE(design.logoUrl(), std::nullopt);
            QCOMPARE(design.backgroundImageUrl(), std::nullopt);
            for (const PQrTextBlock &block : design.textBlocks()) {
                QVERIFY(block.visible());
                QCOMPARE(block.fontWeight(), QFont::Bold);
            }
            // Already in renderable form.
            QCOMPARE(design.normalizedForRendering(), design);
        }
        QCOMPARE(ids, (QStringList{u"classic-safe"_s, u"smooth-brand"_s, u"dots-bistro"_s, u"elegant-table-tent"_s,
                                   u"minimal-sticker"_s}));
        QCOMPARE(labels, (QStringList{u"Classic Safe"_s, u"Smooth Brand"_s, u"Dots Bistro"_s, u"Elegant Table Tent"_s,
                                      u"Minimal Sticker"_s}));
        QCOMPARE(PQrCodeTemplate::classicSafe().id(), u"classic-safe"_s);
        QCOMPARE(PQrCodeTemplate::byId(u"nope"_s), std::nullopt);
        // A saved design that started from a template keeps being that template's design plus an id.
        const PQrCodeDesign saved = PQrCodeTemplate::classicSafe().toDesign().copyWith({.id = u"x"_s});
        QCOMPARE(saved.copyWith({.clearId = true}), PQrCodeTemplate::classicSafe().toDesign());
    }

    void templateValues_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QList<double>>("sizes"); // width, height, QR, padding, radius, density, logo scale
        QTest::addColumn<QList<quint32>>("colors"); // card, border, QR background
        QTest::addColumn<PQrShapeKind>("shape");
        QTest::addColumn<PQrBrush>("foreground");
        QTest::addColumn<QString>("blocks"); // id|text|position|size|colour; ...
        QTest::newRow("classic-safe") << u"classic-safe"_s << QList<double>{80, 110, 58, 8, 3, 1.0, 0}
                                      << QList<quint32>{0xFFFFFFFF, 0xFF111111, 0xFFFFFFFF} << PQrShapeKind::squares
                                      << PQrBrush::solid(0xFF000000u) << u"table|{tableName}|bottom|14|ff000000"_s;
        QTest::newRow("smooth-brand") << u"smooth-brand"_s << QList<double>{90, 130, 58, 8, 3, 1.0, 0.18}
                                      << QList<quint32>{0xFFF7FAFF, 0xFF1D4ED8, 0xFFF7FAFF} << PQrShapeKind::smooth
                                      << PQrBrush::linearGradient({0xFF155EEFu, 0xFF0EA5E9u}, {-1, -1}, {1, 1})
                                      << u"headline|Feedback für {Restaurant}|top|13|ff111827;table|{tableName}|bottom|12|ff1d4ed8"_s;
        QTest::newRow("dots-bistro") << u"dots-bistro"_s << QList<double>{90, 130, 56, 8, 3, 0.86, 0}
                                     << QList<quint32>{0xFFFFF7ED, 0xFF9A3412, 0xFFFFF7ED} << PQrShapeKind::custom
                                     << PQrBrush::solid(0xFF7C2D12u)
                                     << u"headline|Wie war dein Besuch?|top|14|ff431407;table|{tableName}|bottom|12|ff9a3412"_s;
        QTest::newRow("elegant-table-tent") << u"elegant-table-tent"_s << QList<double>{90, 130, 54, 8, 4, 1.0, 0.16}
                                            << QList<quint32>{0xFFFFFDF8, 0xFF27272A, 0xFFFFFDF8} << PQrShapeKind::smooth
                                            << PQrBrush::solid(0xFF18181Bu)
                                            << u"headline|Danke, dass du bei {Restaurant} warst!|top|13|ff000000;table|{tableName}|bottom|12|ff000000"_s;
        QTest::newRow("minimal-sticker") << u"minimal-sticker"_s << QList<double>{60, 60, 46, 4, 2, 0.92, 0}
                                         << QList<quint32>{0xFFFFFFFF, 0xFF111111, 0xFFFFFFFF} << PQrShapeKind::dots
                                         << PQrBrush::solid(0xFF000000u) << QString();
    }

    void templateValues()
    {
        QFETCH(QString, id);
        QFETCH(QList<double>, sizes);
        QFETCH(QList<quint32>, colors);
        QFETCH(PQrShapeKind, shape);
        QFETCH(PQrBrush, foreground);
        QFETCH(QString, blocks);
        const PQrCodeDesign design = PQrCodeTemplate::byId(id)->toDesign();
        QCOMPARE(design.frameWidthMm(), sizes.at(0));
        QCOMPARE(design.frameHeightMm(), sizes.at(1));
        QCOMPARE(design.qrSizeMm(), sizes.at(2));
        QCOMPARE(design.cardPaddingMm(), sizes.at(3));
        QCOMPARE(design.borderRadiusMm(), sizes.at(4));
        QCOMPARE(design.qrStyle().moduleDensity(), sizes.at(5));
        QCOMPARE(design.qrStyle().logoScale(), sizes.at(6));
        QCOMPARE(design.cardBackgroundColor(), colors.at(0));
        QCOMPARE(design.borderColor(), colors.at(1));
        QCOMPARE(design.qrStyle().backgroundColor(), colors.at(2));
        QCOMPARE(design.qrStyle().shape(), shape);
        QCOMPARE(design.qrStyle().foreground(), foreground);
        QStringList described;
        for (const PQrTextBlock &block : design.textBlocks())
            described.append(QStringList{block.id(), block.text(), qrTextPositionName(block.position()),
                                         QString::number(block.fontSizePt()), QString::number(block.color(), 16)}
                                 .join(u'|'));
        QCOMPARE(described.join(u';'), blocks);
    }

    void equalityAndHash()
    {
        const PQrCodeDesign a = PQrCodeTemplate::byId(u"smooth-brand"_s)->toDesign();
        const PQrCodeDesign b = PQrCodeDesign::fromJson(a.toJson());
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(qHash(a, 7), qHash(b, 7));
        // Block order matters.
        QList<PQrTextBlock> reversed = a.textBlocks();
        std::reverse(reversed.begin(), reversed.end());
        QVERIFY(a.copyWith({.textBlocks = reversed}) != a);
        // Each nested value counts.
        QVERIFY(a.copyWith({.qrStyle = a.qrStyle().copyWith({.logoScale = 0.19})}) != a);
        QVERIFY(a.copyWith({.qrStyle = a.qrStyle().copyWith({.foreground = PQrBrush::linearGradient(
                                                                  {0xFF155EEFu, 0xFF0EA5E9u}, {-1, -1}, {1, 0.5})})})
                != a);
        QVERIFY(a.copyWith({.logoUrl = u"https://a.example/x.png"_s}) != a);
        QVERIFY(PQrTextBlock() != PQrTextBlock(u"text"_s, QString(), PQrTextPosition::bottom, true, 16, QFont::Bold, 1u));
    }

private:
    // `json` with the value at the dotted path (object keys, or list indexes) replaced.
    static QJsonObject replaced(QJsonObject json, QStringList path, const QJsonValue &value)
    {
        const QString key = path.takeFirst();
        if (path.isEmpty()) {
            json.insert(key, value);
            return json;
        }
        const QJsonValue inner = json.value(key);
        if (inner.isArray()) {
            QJsonArray array = inner.toArray();
            const int index = path.takeFirst().toInt();
            if (path.isEmpty())
                array.replace(index, value);
            else
                array.replace(index, replaced(array.at(index).toObject(), path, value));
            json.insert(key, array);
        } else {
            json.insert(key, replaced(inner.toObject(), path, value));
        }
        return json;
    }
};

P_TEST_GUILESS_MAIN(TestQrCodeDesign)
#include "test_qr_code_design.moc"
