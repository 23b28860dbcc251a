/*
 * Turns a finished PTheme into one Qt style sheet string. A small Sheet builder appends rules and
 * their declarations in sequence, closing each rule when the next one starts. build calls one
 * function per group of widgets, and each function reads the theme's colours and sizes and writes
 * its rules in turn. Widgets opt into variants through dynamic properties matched by attribute
 * selectors: the role property and the text style, weight and colour properties. Rules of equal
 * specificity are resolved by order, so the order of calls, and of rules within each function,
 * decides which declarations win.
 */
#include "app/ui/design/theme_style_sheet.h"

#include "app/ui/design/colors.h"
#include "app/ui/design/theme.h"
#include "app/ui/design/typography.h"
#include "platform/qr/qr_scan_warnings.h"
#include "platform/widgets/color_mix.h"
#include "platform/widgets/focus_ring.h"

// Name of the dynamic property widgets set to pick a variant; the selectors built by role and the
// literal selectors below spell out the same name, so they must change together.
const char *const PThemeStyleSheet::roleProperty = "pRole";

namespace {

// Rounds to whole pixels before adding the unit, so 1.4 becomes "1px" and 14.6 becomes "15px".
QString px(qreal value)
{
    return QString::number(qRound(value)) + QStringLiteral("px");
}

// Builds the sheet text by appending only; rule closes any open rule before starting the next, so
// callers chain set calls after rule and never close rules themselves.
class Sheet
{
public:
    // Starts a rule; each following line is one declaration.
    Sheet &rule(const QString &selector)
    {
        closeRule();
        m_text += selector + QStringLiteral(" {\n");
        m_open = true;
        return *this;
    }
    // Writes one declaration into the open rule; called before any rule, it would write the
    // declaration outside braces, so each group of declarations starts with rule.
    Sheet &set(const QString &property, const QString &value)
    {
        m_text += QStringLiteral("    ") + property + QStringLiteral(": ") + value + QStringLiteral(";\n");
        return *this;
    }
    // Colours go through css, so an invalid colour is written as transparent and a translucent one
    // as rgba.
    Sheet &set(const QString &property, const QColor &value)
    {
        return set(property, PThemeStyleSheet::css(value));
    }
    // Closes the last rule; calling it again returns the same text, because closeRule clears the
    // open flag.
    QString text()
    {
        closeRule();
        return m_text;
    }

private:
    void closeRule()
    {
        if (m_open)
            m_text += QStringLiteral("}\n");
        m_open = false;
    }
    QString m_text;
    bool m_open = false;
};

// Builds an attribute selector for a role, with an optional state appended; for example,
// role("QPushButton", "filled", ":hover") gives QPushButton[pRole="filled"]:hover.
QString role(const QString &widget, const QString &name, const QString &state = {})
{
    return widget + QStringLiteral("[pRole=\"") + name + QStringLiteral("\"]") + state;
}

void typeScale(Sheet &sheet, const PTheme &t)
{
    // One rule per style of the scale, matched on any widget by the style's lower-camel-case name,
    // each giving size, weight and colour.
    for (PTextTheme::Style style : PTextTheme::styles()) {
        const PTextStyle &s = t.textTheme.style(style);
        sheet.rule(QStringLiteral("*[pTextStyle=\"%1\"]").arg(PTextTheme::name(style)))
            .set(QStringLiteral("font-size"), px(s.pixelSize))
            .set(QStringLiteral("font-weight"), QString::number(s.weight))
            .set(QStringLiteral("color"), s.color);
    }
    // Overrides come after the styles so that they win.
    for (int weight = 100; weight <= 900; weight += 100) {
        // Weights run from 100 to 900 in steps of 100; a property value between those steps
        // matches no rule.
        sheet.rule(QStringLiteral("*[pTextWeight=\"%1\"]").arg(weight))
            .set(QStringLiteral("font-weight"), QString::number(weight));
    }
    const PColors::Values &c = PColors::values(t.dark);
    // The primary and secondary text colours come from the colour tables; accent, error and
    // on-primary come from the scheme.
    const std::pair<PTypography::TextColor, QColor> colours[] = {
        {PTypography::TextColor::Primary, c.textPrimary},
        {PTypography::TextColor::Secondary, c.textSecondary},
        {PTypography::TextColor::Accent, t.colorScheme.primary},
        {PTypography::TextColor::Error, t.colorScheme.error},
        {PTypography::TextColor::OnPrimary, t.colorScheme.onPrimary},
    };
    for (const auto &[name, colour] : colours) {
        sheet.rule(QStringLiteral("*[pTextColor=\"%1\"]").arg(PTypography::colorName(name)))
            .set(QStringLiteral("color"), colour);
    }
}

// Each button kind gets a base rule, then hover, pressed and disabled rules; the focus rings come
// last, so their border and padding follow all of these.
void buttons(Sheet &sheet, const PTheme &t)
{
    const PColorScheme &s = t.colorScheme;
    const PColors::Values &c = PColors::values(t.dark);
    const QString button = QStringLiteral("QPushButton");

    // A button without a role: a quiet bordered button for dialogs and tool rows.
    sheet.rule(button)
        .set(QStringLiteral("background-color"), c.panelSurface)
        .set(QStringLiteral("color"), s.onSurface)
        .set(QStringLiteral("border"), QStringLiteral("1px solid ") + PThemeStyleSheet::css(s.outlineVariant))
        .set(QStringLiteral("border-radius"), px(8))
        .set(QStringLiteral("padding"), QStringLiteral("8px 16px"))
        .set(QStringLiteral("font-weight"), QStringLiteral("500"));
    // Hover and pressed move the panel colour 6% and 10% towards the text colour.
    sheet.rule(button + QStringLiteral(":hover")).set(QStringLiteral("background-color"), PColorMix::blend(c.panelSurface, s.onSurface, 0.06));
    sheet.rule(button + QStringLiteral(":pressed")).set(QStringLiteral("background-color"), PColorMix::blend(c.panelSurface, s.onSurface, 0.10));
    sheet.rule(button + QStringLiteral(":disabled"))
        .set(QStringLiteral("color"), PColorMix::withAlpha(s.onSurface, 0.38))
        .set(QStringLiteral("border-color"), PColorMix::withAlpha(s.onSurface, 0.12));

    // Filled.
    const auto &f = t.filledButton;
    // With an overlay, the hover colour blends it over the background by the overlay's own alpha.
    // Without one, as in the dark theme, it moves the background 8% towards the text colour, and
    // 10% when pressed.
    const QColor filledHover = f.overlay.isValid() ? PColorMix::blend(f.background, f.overlay, f.overlay.alphaF())
                                                   : PColorMix::blend(f.background, f.foreground, 0.08);
    const QColor filledPressed = f.overlay.isValid() ? PColorMix::blend(f.background, f.overlay, f.overlay.alphaF())
                                                     : PColorMix::blend(f.background, f.foreground, 0.10);
    // Padding is written vertical first, then horizontal, giving 14px 20px with the filled
    // button's default fields.
    sheet.rule(role(button, QStringLiteral("filled")))
        .set(QStringLiteral("background-color"), f.background)
        .set(QStringLiteral("color"), f.foreground)
        .set(QStringLiteral("border"), QStringLiteral("none"))
        .set(QStringLiteral("border-radius"), px(f.radius))
        .set(QStringLiteral("padding"), QStringLiteral("%1 %2").arg(px(f.verticalPadding), px(f.horizontalPadding)))
        .set(QStringLiteral("font-size"), px(f.textSize))
        .set(QStringLiteral("font-weight"), QString::number(f.textWeight));
    sheet.rule(role(button, QStringLiteral("filled"), QStringLiteral(":hover"))).set(QStringLiteral("background-color"), filledHover);
    sheet.rule(role(button, QStringLiteral("filled"), QStringLiteral(":pressed"))).set(QStringLiteral("background-color"), filledPressed);
    sheet.rule(role(button, QStringLiteral("filled"), QStringLiteral(":disabled")))
        .set(QStringLiteral("background-color"), f.disabledBackground)
        .set(QStringLiteral("color"), f.disabledForeground);

    // Raised.
    const auto &r = t.raisedButton;
    sheet.rule(role(button, QStringLiteral("raised")))
        .set(QStringLiteral("background-color"), r.background)
        .set(QStringLiteral("color"), r.foreground)
        .set(QStringLiteral("border"), QStringLiteral("none"))
        .set(QStringLiteral("border-radius"), px(r.radius))
        .set(QStringLiteral("padding"), QStringLiteral("%1 %2").arg(px(r.verticalPadding), px(r.horizontalPadding)))
        .set(QStringLiteral("font-size"), px(r.textSize))
        .set(QStringLiteral("font-weight"), QString::number(r.textWeight));
    sheet.rule(role(button, QStringLiteral("raised"), QStringLiteral(":hover"))).set(QStringLiteral("background-color"), PColorMix::blend(r.background, r.foreground, 0.08));
    sheet.rule(role(button, QStringLiteral("raised"), QStringLiteral(":pressed"))).set(QStringLiteral("background-color"), PColorMix::blend(r.background, r.foreground, 0.10));
    // A disabled raised button does not use the raised colours: it takes the on-surface colour at
    // 12% for the fill and 38% for the text, whereas a filled button takes its own disabled
    // fields.
    sheet.rule(role(button, QStringLiteral("raised"), QStringLiteral(":disabled")))
        .set(QStringLiteral("background-color"), PColorMix::withAlpha(s.onSurface, 0.12))
        .set(QStringLiteral("color"), PColorMix::withAlpha(s.onSurface, 0.38));

    // Outlined.
    sheet.rule(role(button, QStringLiteral("outlined")))
        .set(QStringLiteral("background-color"), QStringLiteral("transparent"))
        .set(QStringLiteral("color"), s.primary)
        .set(QStringLiteral("border"), QStringLiteral("1px solid ") + PThemeStyleSheet::css(s.outline))
        .set(QStringLiteral("border-radius"), px(20))
        .set(QStringLiteral("padding"), QStringLiteral("10px 24px"))
        .set(QStringLiteral("min-height"), px(20))
        .set(QStringLiteral("font-size"), px(14))
        .set(QStringLiteral("font-weight"), QStringLiteral("500"));
    // Outlined and text buttons keep a transparent fill and show a primary wash over whatever is
    // behind them: 8% on hover and 10% when pressed.
    sheet.rule(role(button, QStringLiteral("outlined"), QStringLiteral(":hover"))).set(QStringLiteral("background-color"), PColorMix::withAlpha(s.primary, 0.08));
    sheet.rule(role(button, QStringLiteral("outlined"), QStringLiteral(":pressed"))).set(QStringLiteral("background-color"), PColorMix::withAlpha(s.primary, 0.10));
    sheet.rule(role(button, QStringLiteral("outlined"), QStringLiteral(":disabled")))
        .set(QStringLiteral("color"), PColorMix::withAlpha(s.onSurface, 0.38))
        .set(QStringLiteral("border-color"), PColorMix::withAlpha(s.onSurface, 0.12));

    // Text.
    sheet.rule(role(button, QStringLiteral("text")))
        .set(QStringLiteral("background-color"), QStringLiteral("transparent"))
        .set(QStringLiteral("color"), s.primary)
        .set(QStringLiteral("border"), QStringLiteral("none"))
        .set(QStringLiteral("border-radius"), px(20))
        .set(QStringLiteral("padding"), QStringLiteral("10px 12px"))
        .set(QStringLiteral("min-height"), px(20))
        .set(QStringLiteral("font-size"), px(14))
        .set(QStringLiteral("font-weight"), QStringLiteral("500"));
    sheet.rule(role(button, QStringLiteral("text"), QStringLiteral(":hover"))).set(QStringLiteral("background-color"), PColorMix::withAlpha(s.primary, 0.08));
    sheet.rule(role(button, QStringLiteral("text"), QStringLiteral(":pressed"))).set(QStringLiteral("background-color"), PColorMix::withAlpha(s.primary, 0.10));
    sheet.rule(role(button, QStringLiteral("text"), QStringLiteral(":disabled"))).set(QStringLiteral("color"), PColorMix::withAlpha(s.onSurface, 0.38));

    // Icon buttons.
    sheet.rule(QStringLiteral("QToolButton"))
        .set(QStringLiteral("background-color"), QStringLiteral("transparent"))
        .set(QStringLiteral("color"), s.onSurfaceVariant)
        .set(QStringLiteral("border"), QStringLiteral("none"))
        .set(QStringLiteral("border-radius"), px(8))
        .set(QStringLiteral("padding"), px(6));
    // Tool buttons stay transparent until hovered or pressed, then show an 8% or 10% wash of the
    // on-surface colour.
    sheet.rule(QStringLiteral("QToolButton:hover")).set(QStringLiteral("background-color"), PColorMix::withAlpha(s.onSurface, 0.08));
    sheet.rule(QStringLiteral("QToolButton:pressed")).set(QStringLiteral("background-color"), PColorMix::withAlpha(s.onSurface, 0.10));

    // Where the keyboard is: a ring of PFocusRing's width as the button's border, the padding giving
    // up what the border takes, so the button keeps its size and its text its place. Its colour is
    // the one asked for (the primary colour, or a filled button's text colour on a fill of the
    // primary colour), moved towards the page until it stands out by 3:1 from what the button's edge
    // shows unfocused (the page where it has no border; a white outline in the dark theme).
    const int ringWidth = qRound(PFocusRing::ringWidth);
    const QColor page = s.surface;
    // Starting from the wanted colour, each step blends it a further tenth towards the page. It
    // stops at the first colour that reaches 3:1 against the edge, or after ten steps whatever the
    // contrast. An edge with zero alpha is measured against the page instead.
    const auto ring = [&sheet, &page, ringWidth](const QString &selector, int border, int vertical, int horizontal,
                                                const QColor &wanted, const QColor &edge) {
        QColor color = wanted;
        for (int step = 1; step <= 10 && PQrContrast::contrastRatio(color, edge.alpha() ? edge : page) < 3.0; ++step)
            color = PColorMix::blend(wanted, page, step / 10.0);
        // The ring replaces the resting border, so the padding shrinks by the extra width. For
        // example, a two-pixel ring on a one-pixel border turns 8/16 padding into 7/15; with no
        // resting border the padding shrinks by the full ring width.
        const int taken = ringWidth - border;
        sheet.rule(selector)
            .set(QStringLiteral("border"), QStringLiteral("%1 solid %2").arg(px(ringWidth), PThemeStyleSheet::css(color)))
            .set(QStringLiteral("padding"), QStringLiteral("%1 %2").arg(px(vertical - taken), px(horizontal - taken)));
    };
    const QString focus = QStringLiteral(":focus");
    // A fully transparent edge, passed for the kinds that show no border, makes the contrast test
    // use the page colour.
    const QColor none(Qt::transparent);
    // The border and padding passed here must match each kind's own rule above, or focus would
    // shift the content: 1 px and 8/16 for a plain button, 1 px and 10/24 outlined, none and 10/12
    // for text, none and 6/6 for tool buttons.
    ring(button + focus, 1, 8, 16, s.primary, s.outlineVariant);
    ring(role(button, QStringLiteral("filled"), focus), 0, f.verticalPadding, f.horizontalPadding, f.foreground, f.background);
    ring(role(button, QStringLiteral("raised"), focus), 0, r.verticalPadding, r.horizontalPadding, r.foreground, r.background);
    ring(role(button, QStringLiteral("outlined"), focus), 1, 10, 24, s.primary, s.outline);
    ring(role(button, QStringLiteral("text"), focus), 0, 10, 12, s.primary, none);
    ring(QStringLiteral("QToolButton") + focus, 0, 6, 6, s.primary, none);
}

void textFields(Sheet &sheet, const PTheme &t)
{
    const PColorScheme &s = t.colorScheme;
    const auto &f = t.textField;
    // A text view in the role of a field (the full-text view) looks like a read-only text box.
    const QString fields = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, PTextView[pRole=\"field\"], QAbstractSpinBox, QComboBox");
    // Expands a state onto every field selector, because a state appended to a joined comma list
    // would apply only to its last selector; this list must stay the same as the one in fields.
    const auto each = [](const QString &state) {
        QStringList parts;
        for (const char *name : {"QLineEdit", "QTextEdit", "QPlainTextEdit", "PTextView[pRole=\"field\"]", "QAbstractSpinBox", "QComboBox"})
            parts << QString::fromLatin1(name) + state;
        return parts.join(QStringLiteral(", "));
    };
    // The focused side is drawn 2 px wide (the nearest whole width) and the padding shrinks by the
    // difference, so the text does not move when the field takes focus.
    const int side = qMax(1, qRound(f.borderWidth));
    const int focusedSide = qMax(side, qRound(f.focusedBorderWidth + 0.1));
    const int vertical = 11;
    const int horizontal = 12;
    sheet.rule(fields)
        .set(QStringLiteral("background-color"), f.fill)
        .set(QStringLiteral("color"), s.onSurface)
        .set(QStringLiteral("border"), QStringLiteral("%1 solid %2").arg(px(side), PThemeStyleSheet::css(f.border)))
        .set(QStringLiteral("border-radius"), px(f.radius))
        .set(QStringLiteral("padding"), QStringLiteral("%1 %2").arg(px(vertical), px(horizontal)))
        .set(QStringLiteral("selection-background-color"), PColorMix::withAlpha(s.primary, 0.30))
        .set(QStringLiteral("selection-color"), s.onSurface);
    sheet.rule(each(QStringLiteral(":focus")))
        .set(QStringLiteral("border"), QStringLiteral("%1 solid %2").arg(px(focusedSide), PThemeStyleSheet::css(f.focusedBorder)))
        .set(QStringLiteral("padding"), QStringLiteral("%1 %2").arg(px(vertical - (focusedSide - side)), px(horizontal - (focusedSide - side))));
    // The error rule changes only the border colour and comes after the focus rule, so a focused
    // field in error still shows the error colour; the disabled rule after it wins over both.
    sheet.rule(each(QStringLiteral("[pError=\"true\"]"))).set(QStringLiteral("border-color"), s.error);
    sheet.rule(each(QStringLiteral(":disabled")))
        .set(QStringLiteral("background-color"), PColorMix::withAlpha(s.onSurface, 0.04))
        .set(QStringLiteral("color"), PColorMix::withAlpha(s.onSurface, 0.38))
        .set(QStringLiteral("border-color"), PColorMix::withAlpha(s.onSurface, 0.12));
    // Multi-line editors get 4 px less padding each way than single-line fields, reduced again by
    // the focus difference: 7/8 at rest and 6/7 when focused with the defaults.
    sheet.rule(QStringLiteral("QTextEdit, QPlainTextEdit, PTextView[pRole=\"field\"]")).set(QStringLiteral("padding"), QStringLiteral("%1 %2").arg(px(vertical - 4), px(horizontal - 4)));
    sheet.rule(QStringLiteral("QTextEdit:focus, QPlainTextEdit:focus, PTextView[pRole=\"field\"]:focus")).set(QStringLiteral("padding"), QStringLiteral("%1 %2").arg(px(vertical - 4 - (focusedSide - side)), px(horizontal - 4 - (focusedSide - side))));

    // Icons come as a light and a dark file; in the dark theme, icon("chevron_up") gives
    // url(:/icons/chevron_up_dark.svg).
    const QString theme = t.dark ? QStringLiteral("dark") : QStringLiteral("light");
    const auto icon = [&theme](const char *name) {
        return QStringLiteral("url(:/icons/%1_%2.svg)").arg(QLatin1String(name), theme);
    };
    // Leaves 20 px beyond the normal right padding for the up and down buttons, with the same
    // focus reduction so the text stays in place.
    sheet.rule(QStringLiteral("QAbstractSpinBox"))
        .set(QStringLiteral("padding-right"), px(horizontal + 20));
    sheet.rule(QStringLiteral("QAbstractSpinBox:focus"))
        .set(QStringLiteral("padding-right"), px(horizontal + 20 - (focusedSide - side)));
    sheet.rule(QStringLiteral("QAbstractSpinBox::up-button, QAbstractSpinBox::down-button"))
        .set(QStringLiteral("subcontrol-origin"), QStringLiteral("border"))
        .set(QStringLiteral("width"), px(24))
        .set(QStringLiteral("border"), QStringLiteral("none"))
        .set(QStringLiteral("background"), QStringLiteral("transparent"))
        .set(QStringLiteral("margin-right"), px(6));
    sheet.rule(QStringLiteral("QAbstractSpinBox::up-button"))
        .set(QStringLiteral("subcontrol-position"), QStringLiteral("top right"))
        .set(QStringLiteral("margin-top"), px(4));
    sheet.rule(QStringLiteral("QAbstractSpinBox::down-button"))
        .set(QStringLiteral("subcontrol-position"), QStringLiteral("bottom right"))
        .set(QStringLiteral("margin-bottom"), px(4));
    sheet.rule(QStringLiteral("QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover"))
        .set(QStringLiteral("background-color"), PColorMix::withAlpha(s.onSurface, 0.08))
        .set(QStringLiteral("border-radius"), px(4));
    sheet.rule(QStringLiteral("QAbstractSpinBox::up-arrow"))
        .set(QStringLiteral("image"), icon("chevron_up"))
        .set(QStringLiteral("width"), px(14))
        .set(QStringLiteral("height"), px(14));
    sheet.rule(QStringLiteral("QAbstractSpinBox::down-arrow"))
        .set(QStringLiteral("image"), icon("chevron_down"))
        .set(QStringLiteral("width"), px(14))
        .set(QStringLiteral("height"), px(14));

    // The list drops below the field with every item in it (up to ten); Fusion's own pop-up,
    // laid over the field, came out shorter than its styled items and showed six and a half
    // weekdays behind a scroll arrow.
    sheet.rule(QStringLiteral("QComboBox")).set(QStringLiteral("combobox-popup"), QStringLiteral("0"));
    sheet.rule(QStringLiteral("QComboBox::drop-down"))
        .set(QStringLiteral("subcontrol-origin"), QStringLiteral("padding"))
        .set(QStringLiteral("subcontrol-position"), QStringLiteral("center right"))
        .set(QStringLiteral("width"), px(20))
        .set(QStringLiteral("border"), QStringLiteral("none"));
    sheet.rule(QStringLiteral("QComboBox::down-arrow"))
        .set(QStringLiteral("image"), icon("chevron_down"))
        .set(QStringLiteral("width"), px(16))
        .set(QStringLiteral("height"), px(16));
    // The drop-down list uses the menu background, and its selected row uses the same colours as
    // selected rows in other item views.
    sheet.rule(QStringLiteral("QComboBox QAbstractItemView"))
        .set(QStringLiteral("background-color"), t.menu.background)
        .set(QStringLiteral("color"), s.onSurface)
        .set(QStringLiteral("border"), QStringLiteral("1px solid ") + PThemeStyleSheet::css(s.outlineVariant))
        .set(QStringLiteral("padding"), px(4))
        .set(QStringLiteral("outline"), QStringLiteral("none"))
        .set(QStringLiteral("selection-background-color"), s.secondaryContainer)
        .set(QStringLiteral("selection-color"), t.listRow.selectedColor);
    sheet.rule(QStringLiteral("QComboBox QAbstractItemView::item"))
        .set(QStringLiteral("padding"), QStringLiteral("%1 0px").arg(px(8)));
}

// Check boxes and radio buttons: the toolkit's selection controls, drawn from the theme's icons
// (selected in primary, otherwise in the on-surface-variant colour).
void selectionControls(Sheet &sheet, const PTheme &t)
{
    const QString theme = t.dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (const char *kind : {"checkbox", "radio"}) {
        const QString widget = QLatin1String(kind) == QLatin1String("checkbox") ? QStringLiteral("QCheckBox")
                                                                                : QStringLiteral("QRadioButton");
        const int size = QLatin1String(kind) == QLatin1String("checkbox") ? 18 : 20;
        // File names combine kind, state and theme; for example, a checked, disabled radio button
        // in the light theme uses url(:/icons/radio_on_disabled_light.svg).
        const auto image = [&](const char *state) {
            return QStringLiteral("url(:/icons/%1_%2_%3.svg)").arg(QLatin1String(kind), QLatin1String(state), theme);
        };
        sheet.rule(widget).set(QStringLiteral("spacing"), px(10));
        sheet.rule(widget + QStringLiteral("::indicator"))
            .set(QStringLiteral("width"), px(size))
            .set(QStringLiteral("height"), px(size))
            .set(QStringLiteral("image"), image("off"));
        sheet.rule(widget + QStringLiteral("::indicator:checked")).set(QStringLiteral("image"), image("on"));
        sheet.rule(widget + QStringLiteral("::indicator:disabled")).set(QStringLiteral("image"), image("off_disabled"));
        // Matches only when both states hold and comes after the single-state rules, so a checked,
        // disabled indicator shows this image rather than on or off_disabled.
        sheet.rule(widget + QStringLiteral("::indicator:checked:disabled")).set(QStringLiteral("image"), image("on_disabled"));
    }
}

void surfaces(Sheet &sheet, const PTheme &t)
{
    const PColorScheme &s = t.colorScheme;
    // Only frames and widgets tagged with these roles get the surface colours; untagged ones keep
    // the palette's look.
    sheet.rule(QStringLiteral("QFrame[pRole=\"card\"]"))
        .set(QStringLiteral("background-color"), t.card.color)
        .set(QStringLiteral("border"), QStringLiteral("%1 solid %2").arg(px(t.card.sideWidth), PThemeStyleSheet::css(t.card.side)))
        .set(QStringLiteral("border-radius"), px(t.card.radius));
    sheet.rule(QStringLiteral("QWidget[pRole=\"appBar\"]"))
        .set(QStringLiteral("background-color"), t.appBar.background)
        .set(QStringLiteral("color"), t.appBar.foreground);
    sheet.rule(QStringLiteral("QWidget[pRole=\"navigationRail\"]")).set(QStringLiteral("background-color"), t.navigationRail.background);
    sheet.rule(QStringLiteral("QWidget[pRole=\"navigationBar\"]")).set(QStringLiteral("background-color"), t.navigationBar.background);
    // Equal minimum and maximum heights pin a divider to one pixel, whatever height its layout
    // offers.
    sheet.rule(QStringLiteral("QFrame[pRole=\"divider\"]"))
        .set(QStringLiteral("background-color"), s.outlineVariant)
        .set(QStringLiteral("border"), QStringLiteral("none"))
        .set(QStringLiteral("max-height"), px(1))
        .set(QStringLiteral("min-height"), px(1));

    sheet.rule(QStringLiteral("QToolTip"))
        .set(QStringLiteral("background-color"), s.inverseSurface)
        .set(QStringLiteral("color"), s.onInverseSurface)
        .set(QStringLiteral("border"), QStringLiteral("none"))
        .set(QStringLiteral("padding"), QStringLiteral("4px 8px"));

    sheet.rule(QStringLiteral("QMenu"))
        .set(QStringLiteral("background-color"), t.menu.background)
        .set(QStringLiteral("color"), s.onSurface)
        .set(QStringLiteral("border"), QStringLiteral("1px solid ") + PThemeStyleSheet::css(s.outlineVariant))
        .set(QStringLiteral("padding"), QStringLiteral("6px 0px"));
    // Menu items stay transparent until selected, when they take an 8% on-surface wash; separators
    // are one-pixel lines in the outline-variant colour.
    sheet.rule(QStringLiteral("QMenu::item"))
        .set(QStringLiteral("padding"), QStringLiteral("8px 20px 8px 16px"))
        .set(QStringLiteral("background-color"), QStringLiteral("transparent"));
    sheet.rule(QStringLiteral("QMenu::item:selected")).set(QStringLiteral("background-color"), PColorMix::withAlpha(s.onSurface, 0.08));
    sheet.rule(QStringLiteral("QMenu::item:disabled")).set(QStringLiteral("color"), PColorMix::withAlpha(s.onSurface, 0.38));
    sheet.rule(QStringLiteral("QMenu::separator"))
        .set(QStringLiteral("height"), px(1))
        .set(QStringLiteral("background-color"), s.outlineVariant)
        .set(QStringLiteral("margin"), QStringLiteral("6px 0px"));

    // Item views use the list-row colours; the item rule repeats the selection colours so that
    // items drawn through the item subcontrol show them too.
    sheet.rule(QStringLiteral("QAbstractItemView"))
        .set(QStringLiteral("color"), t.listRow.textColor)
        .set(QStringLiteral("selection-background-color"), s.secondaryContainer)
        .set(QStringLiteral("selection-color"), t.listRow.selectedColor)
        .set(QStringLiteral("outline"), QStringLiteral("none"));
    sheet.rule(QStringLiteral("QAbstractItemView::item:selected"))
        .set(QStringLiteral("background-color"), s.secondaryContainer)
        .set(QStringLiteral("color"), t.listRow.selectedColor);
}

void scrollBars(Sheet &sheet, const PTheme &t)
{
    // The thumb is the on-surface-variant colour at 45% opacity, or 70% when hovered, over a
    // transparent track.
    const QColor thumb = PColorMix::withAlpha(t.colorScheme.onSurfaceVariant, 0.45);
    const QColor thumbHover = PColorMix::withAlpha(t.colorScheme.onSurfaceVariant, 0.70);
    sheet.rule(QStringLiteral("QScrollBar:vertical"))
        .set(QStringLiteral("background"), QStringLiteral("transparent"))
        .set(QStringLiteral("width"), px(10))
        .set(QStringLiteral("margin"), px(0));
    sheet.rule(QStringLiteral("QScrollBar:horizontal"))
        .set(QStringLiteral("background"), QStringLiteral("transparent"))
        .set(QStringLiteral("height"), px(10))
        .set(QStringLiteral("margin"), px(0));
    sheet.rule(QStringLiteral("QScrollBar::handle:vertical"))
        .set(QStringLiteral("background-color"), thumb)
        .set(QStringLiteral("border-radius"), px(3))
        .set(QStringLiteral("margin"), px(2))
        .set(QStringLiteral("min-height"), px(32));
    sheet.rule(QStringLiteral("QScrollBar::handle:horizontal"))
        .set(QStringLiteral("background-color"), thumb)
        .set(QStringLiteral("border-radius"), px(3))
        .set(QStringLiteral("margin"), px(2))
        .set(QStringLiteral("min-width"), px(32));
    sheet.rule(QStringLiteral("QScrollBar::handle:hover")).set(QStringLiteral("background-color"), thumbHover);
    // Zero-sized add and sub lines remove the arrow buttons, so the handle can use the full length
    // of the bar.
    sheet.rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"))
        .set(QStringLiteral("width"), px(0))
        .set(QStringLiteral("height"), px(0))
        .set(QStringLiteral("border"), QStringLiteral("none"));
    // Page areas get no background, so the transparent track shows through on both sides of the
    // handle.
    sheet.rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page")).set(QStringLiteral("background"), QStringLiteral("none"));
}

// Our own controls take their colours as properties.
void controls(Sheet &sheet, const PTheme &t)
{
    const PColorScheme &s = t.colorScheme;
    const auto &chip = t.chip;
    // qproperty- declarations set the named properties on the widget when the sheet is applied, so
    // each must exist as a writable property on that class; numbers are written bare, without a
    // unit.
    sheet.rule(QStringLiteral("PChip"))
        .set(QStringLiteral("qproperty-background"), chip.background)
        .set(QStringLiteral("qproperty-disabledBackground"), chip.disabledBackground)
        .set(QStringLiteral("qproperty-selectedBackground"), chip.selectedBackground)
        .set(QStringLiteral("qproperty-borderColor"), chip.side)
        .set(QStringLiteral("qproperty-labelColor"), chip.label)
        .set(QStringLiteral("qproperty-selectedLabelColor"), chip.secondaryLabel)
        .set(QStringLiteral("qproperty-disabledLabelColor"), PColorMix::withAlpha(s.onSurface, 0.38))
        .set(QStringLiteral("qproperty-selectedLabelWeight"), QString::number(chip.secondaryLabelWeight))
        .set(QStringLiteral("qproperty-horizontalPadding"), QString::number(chip.horizontalPadding))
        .set(QStringLiteral("qproperty-verticalPadding"), QString::number(chip.verticalPadding))
        .set(QStringLiteral("font-size"), px(14))
        .set(QStringLiteral("font-weight"), QStringLiteral("500"));

    const auto &sw = t.switches;
    // The track outline uses the scheme's outline colour rather than a field of the theme's switch
    // settings.
    sheet.rule(QStringLiteral("PSwitch"))
        .set(QStringLiteral("qproperty-thumbColor"), sw.thumb)
        .set(QStringLiteral("qproperty-selectedThumbColor"), sw.selectedThumb)
        .set(QStringLiteral("qproperty-trackColor"), sw.track)
        .set(QStringLiteral("qproperty-selectedTrackColor"), sw.selectedTrack)
        .set(QStringLiteral("qproperty-trackOutlineColor"), s.outline);

    sheet.rule(QStringLiteral("PSegmentedButton"))
        .set(QStringLiteral("qproperty-borderColor"), s.outline)
        .set(QStringLiteral("qproperty-foreground"), s.onSurface)
        .set(QStringLiteral("qproperty-selectedBackground"), s.secondaryContainer)
        .set(QStringLiteral("qproperty-selectedForeground"), s.onSecondaryContainer)
        .set(QStringLiteral("font-size"), px(14))
        .set(QStringLiteral("font-weight"), QStringLiteral("500"));

    sheet.rule(QStringLiteral("PSpinner")).set(QStringLiteral("qproperty-color"), s.primary);
}

} // namespace

// Invalid colours are written as transparent, opaque colours as #rrggbb, and all others as rgba
// with the alpha as an integer from 0 to 255.
QString PThemeStyleSheet::css(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("transparent");
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// Each group appends to the same builder, and the later of two equally specific rules wins, so
// reordering these calls can change which colour or padding a widget gets.
QString PThemeStyleSheet::build(const PTheme &theme)
{
    Sheet sheet;
    buttons(sheet, theme);
    textFields(sheet, theme);
    selectionControls(sheet, theme);
    surfaces(sheet, theme);
    scrollBars(sheet, theme);
    controls(sheet, theme);
    // The type scale comes last, so that its colour and weight overrides follow the styles they override.
    typeScale(sheet, theme);
    return sheet.text();
}
