#include "app/features/app/ui/shell_tab.h"
#include "app/features/app/ui/sidebar_destination.h"
#include "app/features/settings/ui/sections/settings_value_row.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/design.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/widgets/tap_area.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/focus_ring.h"
#include "platform/widgets/input_chip.h"
#include "platform/widgets/segmented_button.h"
#include "platform/widgets/switch.h"
#include "support/test_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// WCAG's contrast ratio of two opaque colours.
double contrast(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb rgb) {
        const auto channel = [](int value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Every control that draws its own focus ring draws the same one (PFocusRing::paint, or the theme's
// style sheet for its buttons): the theme's primary colour at its outer edge, changing what shows
// there by at least 3:1, in the light and the dark theme. The restaurant switcher's pill is a tap area: its ring was a faint line of
// the text colour, barely there on the card surface.
class TestFocusRings : public QObject
{
    Q_OBJECT

    // A control in a window of its own and where its ring's outer edge lies, in its coordinates
    // (asked once it shows, at the size the theme's style gave it).
    struct Fixture
    {
        QWidget *control = nullptr;
        std::function<QRectF()> ring;
        // Drawn in the theme's primary colour; else in a colour that stands out from a fill or an
        // outline too close to it.
        bool primary = true;
    };
    using Build = std::function<Fixture(QWidget *window)>;

    std::unique_ptr<QWidget> m_window;
    PDesign m_design;

private slots:
    void initTestCase() { m_design.initialize(nullptr); }
    void cleanup()
    {
        m_window.reset();
        m_design.apply(false);
    }

    void ringsLookTheSame_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<Build>("build");
        QList<std::pair<QString, Build>> controls{
            {u"a filter chip"_s,
             [](QWidget *window) {
                 auto *chip = new PChip(u"4 stars"_s, window);
                 chip->setCheckable(true);
                 chip->ensurePolished();
                 chip->resize(chip->sizeHint());
                 return Fixture{chip, [chip] { return QRectF(chip->rect()); }};
             }},
            {u"a switch"_s,
             [](QWidget *window) {
                 auto *toggle = new PSwitch(window);
                 toggle->resize(toggle->sizeHint());
                 return Fixture{toggle, [toggle] {
                                    QRectF track(0, 0, 52, 32);
                                    track.moveCenter(QRectF(toggle->rect()).center());
                                    return track.adjusted(-3, -3, 3, 3);
                                }};
             }},
            {u"a segment"_s,
             [](QWidget *window) {
                 auto *segments = new PSegmentedButton(window);
                 segments->setSegments({u"System"_s, u"Light"_s, u"Dark"_s});
                 segments->setCurrentIndex(1);
                 segments->resize(360, segments->sizeHint().height());
                 // Inside the outline and the lines between the segments.
                 return Fixture{segments, [segments] { return QRectF(segments->segmentRect(1)).adjusted(1, 1, -1, -1); }};
             }},
            {u"a saved filter's close mark"_s,
             [](QWidget *window) {
                 auto *chip = new PInputChip(u"Weekend"_s, window);
                 QAbstractButton *mark = chip->deleteButton();
                 return Fixture{mark, [mark] { return QRectF(mark->rect()); }};
             }},
            {u"the restaurant switcher's pill (a tap area)"_s,
             [](QWidget *window) {
                 auto *pill = new PTapArea(window);
                 pill->setCornerRadius(-1);
                 pill->setBackground(PColors::cardSurface(pill));
                 pill->setOverlayColor(PColors::textPrimary(pill));
                 auto *line = new QHBoxLayout(pill);
                 line->setContentsMargins(14, 10, 12, 10);
                 line->addWidget(new QLabel(u"Trattoria"_s));
                 pill->resize(220, 52);
                 return Fixture{pill, [pill] { return QRectF(pill->rect()); }};
             }},
            {u"a sidebar row"_s,
             [](QWidget *window) {
                 auto *row = new PSidebarDestination(PShellTab::all().at(1), window);
                 row->resize(220, PSidebarDestination::rowHeight);
                 return Fixture{row, [row] { return QRectF(row->rect()); }};
             }},
            {u"a settings row"_s,
             [](QWidget *window) {
                 auto *row = new PSettingsValueRow(window);
                 row->setTitle(u"Weekly summary"_s);
                 row->setValueText(u"Monday"_s);
                 row->resize(300, row->sizeHint().height());
                 return Fixture{row, [row] { return QRectF(row->rect()); }};
             }},
        };
        // The theme's buttons, whose ring is their style sheet's border on focus.
        for (const QString &role : {QString(), u"outlined"_s, u"text"_s, u"raised"_s}) {
            controls.append({u"a button of role \"%1\""_s.arg(role), [role](QWidget *window) {
                                 auto *button = new QPushButton(u"Save current filter"_s, window);
                                 if (!role.isEmpty())
                                     button->setProperty(PThemeStyleSheet::roleProperty, role);
                                 button->ensurePolished();
                                 button->resize(button->sizeHint());
                                 return Fixture{button, [button] { return QRectF(button->rect()); }, role != u"raised"_s && role != u"outlined"_s};
                             }});
        }
        controls.append({u"an icon button (the narrow bar's Refresh)"_s, [](QWidget *window) {
                             auto *button = new QToolButton(window);
                             button->setAutoRaise(true);
                             button->setIcon(button->style()->standardIcon(QStyle::SP_BrowserReload));
                             button->setIconSize(QSize(24, 24));
                             button->ensurePolished();
                             button->resize(button->sizeHint());
                             return Fixture{button, [button] { return QRectF(button->rect()); }};
                         }});
        for (const bool dark : {false, true}) {
            for (const auto &[name, build] : controls) {
                QTest::newRow(qPrintable(name + (dark ? u", dark"_s : u", light"_s))) << dark << build;
            }
        }
    }
    void ringsLookTheSame()
    {
        QFETCH(bool, dark);
        QFETCH(Build, build);
        m_design.apply(dark);
        m_window = std::make_unique<QWidget>();
        // The page's background behind the control, as in the application.
        m_window->setAutoFillBackground(true);
        m_window->resize(420, 120);
        auto *before = new QPushButton(u"Before"_s, m_window.get());
        before->move(0, 80);
        const Fixture fixture = build(m_window.get());
        fixture.control->move(20, 10);
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

        // The control as it shows in its window.
        const auto grab = [this, &fixture] {
            return m_window->grab(QRect(fixture.control->mapTo(m_window.get(), QPoint(0, 0)), fixture.control->size())).toImage();
        };
        before->setFocus(Qt::TabFocusReason);
        const QImage away = grab();
        fixture.control->setFocus(Qt::TabFocusReason);
        QVERIFY(fixture.control->hasFocus());
        const QImage focused = grab();
        const qreal ratio = focused.devicePixelRatio();

        const QRectF ring = fixture.ring();
        // The middle of each side, half a pixel inside the outer edge.
        const QList<QPointF> sides{{ring.center().x(), ring.top() + 0.5}, {ring.center().x(), ring.bottom() - 0.5},
                                   {ring.left() + 0.5, ring.center().y()}, {ring.right() - 0.5, ring.center().y()}};
        const auto pixelAt = [ratio](const QPointF &point) {
            return QPoint(int(std::floor(point.x() * ratio)), int(std::floor(point.y() * ratio)));
        };
        // The theme's primary colour; on a round end (a circle's top) the edge pixel is nearly all
        // ring.
        const QRgb top = focused.pixel(pixelAt(sides.first()));
        const QColor primary = PColors::primary(fixture.control);
        const int off = std::max({std::abs(qRed(top) - primary.red()), std::abs(qGreen(top) - primary.green()),
                                  std::abs(qBlue(top) - primary.blue())});
        if (fixture.primary)
            QVERIFY2(off <= 16, qPrintable(QColor(top).name() + u", not the primary colour "_s + primary.name()));
        for (const QPointF &side : sides) {
            const QPoint pixel = pixelAt(side);
            const double change = contrast(focused.pixel(pixel), away.pixel(pixel));
            QVERIFY2(change >= 3.0, qPrintable(u"at (%1, %2): %3 focused, %4 not, a contrast of %5"_s.arg(side.x()).arg(side.y())
                                                   .arg(QColor(focused.pixel(pixel)).name(), QColor(away.pixel(pixel)).name())
                                                   .arg(change)));
        }
    }
};

P_TEST_MAIN(TestFocusRings)
#include "test_focus_rings.moc"
