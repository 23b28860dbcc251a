// Benchmark of the QR card designer: the width slider and the font-size slider dragged across their
// whole range on the PDF preview of a design with a gradient and a logo. Per step: the state update,
// the panel and preview update and a repaint of the preview (median, p95); the logo fetches over
// the run (goal: 1, none after the first) and the styled-QR renders per style change (goal: at most
// 1; slider steps that change no style should draw none). Prints one JSON line per figure. Run it
// on an optimised build with QT_QPA_PLATFORM=offscreen.
//
//   bench_qr_designer [--runs N (sweeps of each slider there and back, 1)]

#include "app/features/app/ui/feature_bindings.h"
#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/ui/designer/qr_designer_logo_loader.h"
#include "app/features/qr_codes/ui/designer/qr_designer_page.h"
#include "app/features/qr_codes/ui/designer/qr_designer_preview.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/design.h"
#include "app/ui/navigation.h"
#include "app/ui/widgets/message_toast.h"
#include "platform/widgets/labelled_slider.h"

#include "bench/support/bench_options.h"
#include "bench/support/bench_screen.h"
#include "bench/support/bench_stats.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <atomic>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const PUtcTimestamp kCreated = *PUtcTimestamp::parse(u"2025-03-05T10:00:00Z"_s);
const QString kLogoUrl = u"https://logo.example/bistro.png"_s;
// Counts the calls to the fake logo loader. main uses it both to wait for the first fetch and to
// report the fetch count.
std::atomic<int> g_fetches{0};

// Provides a restaurant with kLogoUrl, so the designer has a logo to fetch.
class FixedRestaurantNotifier : public RestaurantNotifier
{
public:
    QCoro::Task<std::optional<RestaurantModel>> build() override
    {
        co_return RestaurantModel(u"restaurant-1"_s, u"owner-1"_s, u"Bistro Rosa"_s, kLogoUrl, std::nullopt, kCreated,
                                  kCreated);
    }
};

// Starts from the built-in default design and sets its restaurant id to the one in the request.
class FixedDesignNotifier : public PQrCodeDesignNotifier
{
public:
    QCoro::Task<PQrCodeDesignState> build() override
    {
        PQrCodeDesignState state = PQrCodeDesignState::builtInDefault();
        state.restaurantId = u"restaurant-1"_s;
        co_return state;
    }
};

// Draws a 256-pixel filled circle on white and encodes it as PNG. The fake loader returns these
// same bytes on every fetch.
QByteArray logoPng()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xFF7C2D12));
    painter.drawEllipse(QRectF(24, 24, 208, 208));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

using PBench::percentile;
using PBench::print;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    PBench::Options benchOptions(QStringLiteral("The QR card designer's sliders dragged on the PDF preview."));
    benchOptions.process(app);
    PDesign::registerFonts();
    auto logger = std::make_shared<ParlivoLogger>(false);
    auto design = std::make_shared<PDesign>();
    design->initialize(logger);
    const QByteArray png = logoPng();

    std::vector<ProviderOverride> overrides{
        loggerProvider.overrideWithValue(logger),
        designProvider.overrideWithValue(design),
        messageToastProvider.overrideWithValue(std::make_shared<PMessageToast>(logger)),
        restaurantNotifierProvider.overrideWith([] { return std::make_unique<FixedRestaurantNotifier>(); }),
        qrCodeDesignNotifierProvider.overrideWith([] { return std::make_unique<FixedDesignNotifier>(); }),
        qrDesignerLogoLoaderProvider.overrideWithValue(PQrLogoLoader([png](QUrl) -> QCoro::Task<QByteArray> {
            ++g_fetches;
            co_return png;
        })),
    };
    // The feature bindings are added after the fixed overrides above.
    for (ProviderOverride &binding : featureBindings())
        overrides.push_back(std::move(binding));
    ProviderContainer container(std::move(overrides));
    (void)container.read(qrCodeDesignNotifierProvider);
    // Lets the design notifier's build coroutine, which the read started, run before the page is
    // created.
    QCoreApplication::processEvents();

    // Brand gradient, dots, the restaurant's logo at 18 %.
    const PQrCodeDesign base = PQrCodeTemplate::byId(u"dots-bistro"_s)->toDesign();
    PQrCodeExportOptions options;
    // Replaces the template's foreground with a two-colour linear gradient and sets the logo to 18
    // % of the code.
    options.design = base.copyWith(
        {.qrStyle = base.qrStyle().copyWith({.foreground = PQrBrush::linearGradient({0xFF155EEFu, 0xFF0EA5E9u}),
                                             .logoScale = 0.18})});
    PQrDesignerRequest request;
    request.options = options;
    request.optionsDesign = options.design;
    request.pendingDesign = options.design;
    request.restaurantId = u"restaurant-1"_s;
    request.restaurantName = u"Bistro Rosa"_s;
    request.restaurantLogoUrl = kLogoUrl;
    // Twelve tables, whose last id field is the table number padded with zeros to twelve digits.
    for (int i = 1; i <= 12; ++i) {
        request.tables.append(TableModel(u"table-%1"_s.arg(i), u"restaurant-1"_s, u"Table %1"_s.arg(i),
                                         u"6f1c1c3e-51a8-4c3c-9a0a-%1"_s.arg(i, 12, 10, QLatin1Char('0')), kCreated));
    }
    request.guestFeedbackBase = QUrl(u"https://feedback.example"_s);
    request.title = u"Save all as PDF"_s;
    request.actionLabel = u"Save"_s;
    request.allowCopies = true;
    request.format = PQrExportPreviewFormat::pdf;

    PBench::NoNavigation navigation;
    PQrDesignerPage page(container, navigation, request);
    page.resize(1280, 820);
    page.show();
    // The fifty passes and the grab complete the page's first layout and first preview paint
    // before anything is timed.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    (void)page.preview()->grab();
    // The logo arrives asynchronously; wait for it once.
    for (int i = 0; i < 200 && g_fetches.load() == 0; ++i)
        QCoreApplication::processEvents();
    // Twenty more passes let the fetched logo reach the preview before the second grab. This keeps
    // the logo's first appearance out of the timed steps.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    (void)page.preview()->grab();

    QList<double> steps;
    const int rendersBefore = PQrDesignerPreview::styledRenderCount();
    // Each round walks every slider position. Even rounds go from minimum to maximum, and odd
    // rounds mirror the position. With a range of 0 to 10, position 3 sets 7 on an odd round. A
    // reversed round starts at the value the previous round ended on, so QSlider emits no change
    // for that step and only the repaint is timed.
    auto sweep = [&](const QString &name) {
        QSlider *slider = page.findChild<PLabelledSlider *>(name)->slider();
        for (int round = 0; round < 2 * benchOptions.runs(1); ++round) {
            for (int position = slider->minimum(); position <= slider->maximum(); ++position) {
                QElapsedTimer timer;
                timer.start();
                slider->setValue(round % 2 == 0 ? position : slider->maximum() - position + slider->minimum());
                page.preview()->repaint();
                steps.append(timer.nsecsElapsed() / 1e6);
            }
        }
    };
    sweep(u"qrDesignerWidth"_s);
    sweep(u"qrDesignerFontSize"_s);
    // Styled renders across both sweeps. The goal is zero, because width and font size change no
    // style.
    const int sliderRenders = PQrDesignerPreview::styledRenderCount() - rendersBefore;

    // Style changes: each shape once.
    const int styleBefore = PQrDesignerPreview::styledRenderCount();
    const QStringList shapes{u"qrDesignerShape-0"_s, u"qrDesignerShape-1"_s, u"qrDesignerShape-2"_s, u"qrDesignerShape-3"_s};
    for (const QString &shape : shapes) {
        // Each shape option is clicked through the meta-object system, then the preview is
        // repainted. This produces four style changes.
        page.findChild<QWidget *>(shape)->metaObject()->invokeMethod(page.findChild<QWidget *>(shape), "click");
        page.preview()->repaint();
    }
    // The average number of styled renders per click. It is compared against at most one per
    // change.
    const double perStyle = double(PQrDesignerPreview::styledRenderCount() - styleBefore) / shapes.size();

    // The 95th percentile is taken over the steps of both sliders together and must stay under 16
    // ms.
    const double p95 = percentile(steps, 0.95);
    print(u"qr_designer_slider_step_pdf_preview"_s, percentile(steps, 0.5), p95, u"ms"_s,
          {{u"steps"_s, int(steps.size())}, {u"goal_p95_ms"_s, 16}, {u"met"_s, p95 < 16}});
    // A single count is printed as both median and p95. Exactly one fetch meets the goal.
    print(u"qr_designer_logo_fetches"_s, g_fetches.load(), g_fetches.load(), u"count"_s,
          {{u"goal"_s, 1}, {u"met"_s, g_fetches.load() == 1}});
    print(u"qr_designer_styled_renders_during_slider_drags"_s, sliderRenders, sliderRenders, u"count"_s,
          {{u"goal"_s, 0}, {u"met"_s, sliderRenders == 0}});
    print(u"qr_designer_styled_renders_per_style_change"_s, perStyle, perStyle, u"count"_s,
          {{u"goal_max"_s, 1}, {u"met"_s, perStyle <= 1}});
    return 0;
}
