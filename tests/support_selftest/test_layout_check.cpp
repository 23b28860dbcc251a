// The layout check the screen tests run (P_VERIFY_LAYOUT) on small windows of its own: each fault
// it looks for is found and named, and a window without faults raises nothing.

#include "platform/widgets/flow_layout.h"
#include "platform/widgets/segmented_button.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/text_view.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sets the object name that the reported paths show, and the geometry only when one is given; a
// default QRect is null, so widgets in layouts keep the place their layout gives them. It returns
// the pointer with its own type, so callers can go on using it.
template<typename Widget>
Widget *named(Widget *widget, const char *name, const QRect &geometry = {})
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!geometry.isNull())
        widget->setGeometry(geometry);
    return widget;
}

// A chip is fixed at 50 x 20. Three chips need 150 px, so a 120 px box holds at most two in a row,
// and six chips need at least three rows, 60 px or more.
QFrame *chip(QWidget *parent)
{
    auto *result = new QFrame(parent);
    result->setObjectName(QStringLiteral("chip"));
    result->setFixedSize(50, 20);
    return result;
}

// A button that wraps its text over lines, as high as they are at its width.
class WrappingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // Reporting a height-for-width is what lets the layout check compare the button's height with
    // its wrapped text.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The text is laid out 8 px narrower than the button and 8 px is added to its height for
        // the margins. At 80 px wide the text gets 72 px, so each further line it wraps to adds a
        // line height.
        return fontMetrics().boundingRect(QRect(0, 0, width - 8, 1000), Qt::TextWordWrap, text()).height() + 8;
    }
};

} // namespace

// Each test builds a window, lets problems() show it and wait until it settles, then looks for one
// named fault in what PLayoutCheck reports, or for an empty report.
class TestLayoutCheck : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    // A shown window of 300 x 200 without a layout: the fixtures place their widgets themselves.
    QWidget *window()
    {
        // Replacing the pointer deletes the previous window and its children.
        m_window = std::make_unique<QWidget>();
        m_window->setObjectName(QStringLiteral("fixture"));
        // Tests that place widgets by hand give them coordinates within these 300 x 200.
        m_window->resize(300, 200);
        return m_window.get();
    }

    // Shows the window and waits until it holds still.
    bool showSettled()
    {
        m_window->show();
        // Both waits must succeed: first the window is exposed, then qWaitFor polls until the
        // window reports itself settled, giving up after its timeout.
        return QTest::qWaitForWindowExposed(m_window.get())
               && QTest::qWaitFor([this] { return PTestWindow::settled(m_window.get()); });
    }

    // The problems found in the shown, settled window, in one text.
    QString problems()
    {
        // Returned as a problem, so the test fails with this reason and does not check an
        // unsettled window.
        if (!showSettled())
            return QStringLiteral("the window did not show or settle");
        // Joined with newlines, so contains() finds a fault on any line.
        return PLayoutCheck::problems(m_window.get()).join(QLatin1Char('\n'));
    }

private slots:
    void cleanup() { m_window.reset(); }

    void cleanWindowRaisesNothing()
    {
        QWidget *root = window();
        // Every widget here should raise nothing: short, wrapped, elided with a matching tool tip,
        // a growing view, a flow box, hidden or scrolled out of view.
        auto *layout = new QVBoxLayout(root);
        layout->addWidget(new QLabel(QStringLiteral("A short line")));
        auto *wrapped = new QLabel(QStringLiteral("A text that wraps over a few lines of this window, as a paragraph does"));
        wrapped->setWordWrap(true);
        layout->addWidget(wrapped);
        // Cut on purpose, the full text kept as the tool tip.
        auto *elided = new QLabel(QStringLiteral("Long te\u2026"));
        elided->setToolTip(QStringLiteral("Long text here"));
        layout->addWidget(elided);
        layout->addWidget(new QPushButton(QStringLiteral("Open")));
        auto *view = new PTextView;
        view->setGrowing(true);
        view->setText(QStringLiteral("A growing view as high as its text"));
        layout->addWidget(view);
        auto *flowBox = new QWidget;
        // In a layout the flow box gets as much height as its rows need, unlike in
        // findsFlowBoxLowerThanItsRows.
        auto *flow = new PFlowLayout(flowBox);
        for (int i = 0; i < 6; ++i)
            flow->addWidget(chip(flowBox));
        layout->addWidget(flowBox);
        // Hidden, and below the fold of a scroll area: nothing a person misses.
        auto *hidden = new QLabel(QStringLiteral("A hidden line that would not fit"));
        // 20 px would cut the text, so only hiding it keeps the window free of faults.
        hidden->setFixedWidth(20);
        layout->addWidget(hidden);
        hidden->hide();
        auto *scroll = new QScrollArea;
        // A scroll area that takes the focus is reported as a nameless Client (see
        // checksWhatAScreenReaderFinds), so NoFocus keeps this one out of the report.
        scroll->setFocusPolicy(Qt::NoFocus);
        // 40 px shows only the top of the 300 px body; the label at y 250 is below the fold, which
        // must not count as cut.
        scroll->setFixedHeight(40);
        auto *body = new QWidget;
        body->resize(100, 300);
        new QLabel(QStringLiteral("Below the fold"), body);
        body->findChild<QLabel *>()->setGeometry(0, 250, 100, 20);
        scroll->setWidget(body);
        layout->addWidget(scroll);
        // 600 px high gives the whole column room; at the first 200 px the layout would squeeze
        // its rows.
        root->resize(300, 600);

        const QString found = problems();
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }

    void findsLabelCutBelow()
    {
        QWidget *root = window();
        // 18 px holds one line, while at 90 px the wrapped text needs several, so the lines below
        // are cut.
        auto *label = named(new QLabel(QStringLiteral("A wrapped text that needs a few lines here"), root), "wrapped",
                            QRect(0, 0, 90, 18));
        label->setWordWrap(true);
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QLabel wrapped < fixture \"A wrapped text"))
                     && found.contains(QLatin1String("lines are cut")),
                 qPrintable(found));
    }

    void findsLinePastItsSide()
    {
        // No word wrap, so the line needs far more than 40 px and runs past the side.
        named(new QLabel(QStringLiteral("A fairly long line of text"), window()), "narrow", QRect(0, 0, 40, 20));
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QLabel narrow")) && found.contains(QLatin1String("cut at the side")),
                 qPrintable(found));
    }

    void findsWordLongerThanItsLine()
    {
        // 120 px leaves height for many lines, but the long word cannot be broken to fit 60 px.
        auto *label = named(new QLabel(QStringLiteral("A Donaudampfschifffahrtsgesellschaft"), window()), "word",
                            QRect(0, 0, 60, 120));
        label->setWordWrap(true);
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QLabel word"))
                     && found.contains(QLatin1String("\"Donaudampfschifffahrtsgesellschaft\" cannot be broken")),
                 qPrintable(found));
    }

    void findsGrowingTextViewLowerThanItsText()
    {
        auto *view = named(new PTextView(window()), "growing", QRect(0, 0, 120, 10));
        view->setGrowing(true);
        view->setText(QStringLiteral("A growing view holds all of this text, over several rows of its width"));
        // Set again after the text, so the view stands at 10 px when checked; the expected fault
        // names that height.
        view->setGeometry(0, 0, 120, 10);
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("PTextView growing")) && found.contains(QLatin1String("a growing text view 10 px high")),
                 qPrintable(found));
    }

    void findsButtonOutsideItsParent()
    {
        auto *box = named(new QWidget(window()), "box", QRect(0, 0, 100, 50));
        // The button spans 70 to 130 in a 100 px box, so its right 30 px are out of sight.
        named(new QPushButton(QStringLiteral("Go"), box), "outside", QRect(70, 0, 60, 30));
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QPushButton outside < box")) && found.contains(QLatin1String("which shows")),
                 qPrintable(found));
    }

    void findsButtonBeyondScrollAreaContent()
    {
        auto *scroll = named(new QScrollArea(window()), "scroll", QRect(0, 0, 150, 100));
        // With no horizontal scroll bar the 300 px body shows only its first 150 px, and the
        // button at 200 to 260 cannot be scrolled into view.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *body = named(new QWidget, "body");
        body->resize(300, 80);
        named(new QPushButton(QStringLiteral("Far"), body), "far", QRect(200, 0, 60, 30));
        scroll->setWidget(body);
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QPushButton far < body"))
                     && found.contains(QLatin1String("the scrollable content of QScrollArea scroll")),
                 qPrintable(found));
    }

    // A header that a list scrolls from beside it (PReadingOrder::setScrolledBy) reaches as far as
    // the list scrolls; without the mark, what lies below the list's edge is cut.
    void aHeaderScrolledFromBesideReachesAsFarAsTheList_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::newRow("scrolled by the list") << true;
        QTest::newRow("not marked") << false;
    }
    void aHeaderScrolledFromBesideReachesAsFarAsTheList()
    {
        QFETCH(bool, marked);
        QWidget *root = window();
        // The header is 260 px high and the list 200 px; the button at 220 to 250 lies below the
        // list's edge.
        auto *header = named(new QWidget(root), "header", QRect(0, 0, 150, 260));
        named(new QPushButton(QStringLiteral("Below"), header), "below", QRect(0, 220, 100, 30));
        auto *list = named(new QScrollArea(root), "list", QRect(0, 0, 150, 200));
        // NoFocus keeps the nameless scroll area fault out of the report, so the marked row can
        // expect nothing.
        list->setFocusPolicy(Qt::NoFocus);
        auto *body = new QWidget;
        // 600 px of body lets the list scroll far enough to bring the header's 260 px into view.
        body->resize(130, 600);
        list->setWidget(body);
        if (marked)
            PReadingOrder::setScrolledBy(header, list);
        const QString found = problems();
        if (marked)
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(QLatin1String("QPushButton below < header")), qPrintable(found));
    }

    void findsFlowItemsOutsideTheirBox()
    {
        // The clip shows only the top 30 px of the 100 px box, so chips in the lower rows are
        // hidden.
        auto *clip = named(new QWidget(window()), "clip", QRect(0, 0, 120, 30));
        auto *box = named(new QWidget(clip), "flowBox", QRect(0, 0, 120, 100));
        auto *flow = new PFlowLayout(box);
        for (int i = 0; i < 6; ++i)
            flow->addWidget(chip(box));
        const QString found = problems();
        // The box is cut by its parent; the rows below its edge are out of sight.
        QVERIFY2(found.contains(QLatin1String("QFrame chip < flowBox < clip")) && found.contains(QLatin1String("which shows")),
                 qPrintable(found));
    }

    void findsFlowBoxLowerThanItsRows()
    {
        // 30 px against the 60 px or more that six chips need.
        auto *box = named(new QWidget(window()), "flowBox", QRect(0, 0, 120, 30));
        auto *flow = new PFlowLayout(box);
        for (int i = 0; i < 6; ++i)
            flow->addWidget(chip(box));
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QWidget flowBox")) && found.contains(QLatin1String("its rows need")),
                 qPrintable(found));
    }

    void findsItemsOfOneLayoutOverlapping()
    {
        QWidget *root = window();
        auto *stack = new QStackedLayout(root);
        // StackAll shows every page at once at the same geometry, so the two frames overlap in one
        // layout.
        stack->setStackingMode(QStackedLayout::StackAll);
        stack->addWidget(named(new QFrame, "under"));
        stack->addWidget(named(new QFrame, "over"));
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QFrame under < fixture")) && found.contains(QLatin1String("QFrame over < fixture"))
                     && found.contains(QLatin1String("overlap in one layout")),
                 qPrintable(found));
    }

    void findsTextsOverlappingAcrossLayouts()
    {
        QWidget *root = window();
        // Left spans 0 to 100 and right 40 to 140, so the labels meet in 40 to 100.
        auto *left = named(new QWidget(root), "left", QRect(0, 0, 100, 40));
        (new QHBoxLayout(left))->addWidget(named(new QLabel(QStringLiteral("First")), "first"));
        auto *right = named(new QWidget(root), "right", QRect(40, 0, 100, 40));
        (new QHBoxLayout(right))->addWidget(named(new QLabel(QStringLiteral("Second")), "second"));
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QLabel first < left < fixture \"First\""))
                     && found.contains(QLatin1String("QLabel second < right < fixture \"Second\""))
                     && found.contains(QLatin1String("overlap where they show")),
                 qPrintable(found));
    }

    void findsWrappingButtonLowerThanItsLines()
    {
        auto *button = named(new WrappingButton(QStringLiteral("A button text over a few lines"), window()), "wrapping",
                             QRect(0, 0, 80, 30));
        button->setGeometry(0, 0, 80, 30);
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QPushButton wrapping")) && found.contains(QLatin1String("its wrapped text needs")),
                 qPrintable(found));
        // Only the wrapped-text fault is expected, not the general icon-and-text one as well.
        QVERIFY2(!found.contains(QLatin1String("icon and text need")), qPrintable(found));
    }

    void findsButtonTextCut()
    {
        // 40 px is far narrower than the text needs.
        named(new QPushButton(QStringLiteral("Open web portal"), window()), "button", QRect(0, 0, 40, 36));
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QPushButton button < fixture \"Open web portal\""))
                     && found.contains(QLatin1String("its icon and text need")),
                 qPrintable(found));
    }

    void findsToolButtonTextCutButNotItsStylePadding()
    {
        QWidget *root = window();
        // A single symbol fits 40 px once the style's padding is left out; the accessible name
        // keeps it out of the screen reader faults as well.
        auto *glyph = named(new QToolButton(root), "glyph", QRect(0, 0, 40, 40));
        glyph->setText(QStringLiteral("\u22EE"));
        glyph->setAccessibleName(QStringLiteral("More actions"));
        // 30 px for a long text, so its text is cut.
        named(new QToolButton(root), "cut", QRect(0, 50, 30, 40))->setText(QStringLiteral("A long tool button text"));
        const QString found = problems();
        QVERIFY2(!found.contains(QLatin1String("glyph")), qPrintable(found));
        QVERIFY2(found.contains(QLatin1String("QToolButton cut")) && found.contains(QLatin1String("its text needs")),
                 qPrintable(found));
    }

    void findsEllipsisWithAnotherToolTip()
    {
        auto *label = named(new QLabel(QStringLiteral("Cut te\u2026"), window()), "wrongTip", QRect(0, 0, 100, 20));
        label->setToolTip(QStringLiteral("Another text"));
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QLabel wrongTip")) && found.contains(QLatin1String("is not the full text")),
                 qPrintable(found));
        // No newline means a single problem: the wrong tool tip, and no second fault for the same
        // label.
        QVERIFY2(!found.contains(QLatin1Char('\n')), qPrintable(found));
    }

    void findsEllipsisWithoutToolTip()
    {
        named(new QLabel(QStringLiteral("Cut te\u2026"), window()), "noTip", QRect(0, 0, 100, 20));
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QLabel noTip")) && found.contains(QLatin1String("no tool tip holds the full text")),
                 qPrintable(found));
    }

    // Each row is a rich or selectable label in 60 px whose text runs past its side; two rows wrap
    // and still hold a word too long for the line.
    void findsRichOrSelectableLinePastItsSide_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selectable");
        QTest::addColumn<bool>("wrapped");
        const QString line = QStringLiteral("A fairly long line of text");
        QTest::newRow("rich") << QStringLiteral("A fairly <a href=\"x\">long line</a> of text") << false << false;
        QTest::newRow("selectable") << line << true << false;
        QTest::newRow("rich, a wrapped word longer than the line")
            << QStringLiteral("I accept the <a href=\"x\">Nutzungsbedingungen</a>") << false << true;
        QTest::newRow("selectable, a wrapped word longer than the line")
            << QStringLiteral("A Donaudampfschifffahrtsgesellschaft") << true << true;
    }

    void findsRichOrSelectableLinePastItsSide()
    {
        QFETCH(QString, text);
        QFETCH(bool, selectable);
        QFETCH(bool, wrapped);
        auto *label = named(new QLabel(text, window()), "narrow", QRect(0, 0, 60, 120));
        // Top-left alignment starts the text at the label's edge, so only text past the right side
        // can be at fault.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(wrapped);
        if (selectable)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QLabel narrow")) && found.contains(QLatin1String("runs past its side")),
                 qPrintable(found));
    }

    void richOrSelectableLineThatFitsRaisesNothing_data()
    {
        QTest::addColumn<bool>("selectable");
        QTest::newRow("rich") << false;
        QTest::newRow("selectable") << true;
    }

    void richOrSelectableLineThatFitsRaisesNothing()
    {
        QFETCH(bool, selectable);
        // At 120 px with word wrap every word fits, so neither kind may raise a fault.
        auto *label = named(new QLabel(selectable ? QStringLiteral("I accept the terms and the privacy policy")
                                                  : QStringLiteral("I accept the <a href=\"x\">terms</a> and the privacy policy"),
                                       window()),
                            "fits", QRect(0, 0, 120, 120));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        if (selectable)
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const QString found = problems();
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }

    void checksWhatAScreenReaderFinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fault");
        // The full line gives the path, then the geometry that named() sets, then the fault.
        QTest::newRow("an icon button without a name") << u"icon"_s << u"QToolButton control < fixture at (0.0,0.0 40.0x40.0): a screen reader finds its Button without a name"_s;
        QTest::newRow("an icon button named by its tool tip") << u"named icon"_s << QString();
        QTest::newRow("a button named only by a symbol") << u"symbol"_s << u"finds its Button named only \"\u22EE\""_s;
        QTest::newRow("a button with its text") << u"text"_s << QString();
        QTest::newRow("a widget that takes the focus") << u"focus"_s << u"QWidget control < fixture at (0.0,0.0 40.0x40.0): a screen reader finds it as Client, not as a control"_s;
        QTest::newRow("a widget that shows the pointing hand") << u"hand"_s << u"a screen reader finds it as Client, not as a control"_s;
        QTest::newRow("a widget that shows the pointing hand, with a name") << u"named hand"_s << u"a screen reader finds it as Client, not as a control"_s;
        QTest::newRow("a plain widget") << u"plain"_s << QString();
        QTest::newRow("a scroll area that takes the focus")
            << u"scroll"_s << u"QScrollArea control < fixture at (0.0,0.0 40.0x40.0): a screen reader finds its Client without a name"_s;
        QTest::newRow("a scroll area that leaves the focus to what it holds") << u"plain scroll"_s << QString();
        QTest::newRow("a hidden icon button") << u"hidden"_s << QString();
    }

    void checksWhatAScreenReaderFinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fault);
        QWidget *root = window();
        QWidget *control = nullptr;
        // "icon" and "named icon" both end with "icon" and become tool buttons.
        if (kind.endsWith(u"icon"_s) || kind == u"symbol"_s || kind == u"text"_s || kind == u"hidden"_s) {
            auto *button = new QToolButton(root);
            button->setIcon(root->style()->standardIcon(QStyle::SP_TrashIcon));
            // The "icon" row still expects a nameless Button, so the tool tip alone does not count
            // as its name.
            button->setToolTip(u"Delete table"_s);
            if (kind == u"named icon"_s)
                button->setAccessibleName(button->toolTip());
            else if (kind == u"symbol"_s)
                button->setText(u"\u22EE"_s);
            else if (kind == u"text"_s)
                button->setText(u"Delete"_s);
            control = button;
        } else if (kind.endsWith(u"scroll"_s)) {
            auto *scroll = new QScrollArea(root);
            if (kind.startsWith(u"plain"_s))
                scroll->setFocusPolicy(Qt::NoFocus);
            control = scroll;
        } else {
            control = new QWidget(root);
            // A plain widget that takes the focus is a Client, not a control.
            if (kind == u"focus"_s)
                control->setFocusPolicy(Qt::TabFocus);
            else if (kind.endsWith(u"hand"_s))
                control->setCursor(Qt::PointingHandCursor);
            // The name does not change the role, so "named hand" still expects the Client fault.
            if (kind.startsWith(u"named"_s))
                control->setAccessibleName(u"Dashboard"_s);
        }
        named(control, "control", QRect(0, 0, 40, 40));
        // Hidden after its geometry is set; a hidden control raises nothing.
        if (kind == u"hidden"_s)
            control->hide();
        const QString found = problems();
        if (fault.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(fault), qPrintable(found));
    }

    void checksPaintedPartsOfAControl()
    {
        // A segmented button shows its segments as parts of its own: each needs a name too.
        QWidget *root = window();
        auto *segments = named(new PSegmentedButton(root), "segments", QRect(0, 0, 240, 40));
        // Only segment 1 is a bare symbol; the other two have words.
        segments->setSegments({u"System"_s, u"\u2600"_s, u"Dark"_s});
        segments->setCurrentIndex(0);
        const QString found = problems();
        QVERIFY2(found.contains(u"PSegmentedButton segments < fixture at (0.0,0.0 240.0x40.0), its part 1 \"\u2600\": a screen reader finds its RadioButton named only \"\u2600\""_s),
                 qPrintable(found));
        // The named segments 0 and 2 must not be reported.
        QVERIFY2(!found.contains(u"its part 0"_s) && !found.contains(u"its part 2"_s), qPrintable(found));
        segments->setSegmentText(1, u"Light"_s);
        // The window is already shown and settled, so PLayoutCheck is called directly once the
        // symbol is replaced.
        const QStringList fixed = PLayoutCheck::problems(root);
        QVERIFY2(fixed.isEmpty(), qPrintable(fixed.join(u'\n')));
    }

    void findsSidewaysScrolling()
    {
        auto *scroll = named(new QScrollArea(window()), "wide", QRect(0, 0, 150, 100));
        auto *body = new QWidget;
        // 300 px of content in 150 px with the default scroll bar policy, so the area scrolls
        // sideways.
        body->resize(300, 50);
        scroll->setWidget(body);
        QVERIFY(showSettled());
        const QString found = problems();
        QVERIFY2(found.contains(QLatin1String("QScrollArea wide")) && found.contains(QLatin1String("scrolls sideways"))
                     && found.contains(QLatin1String("its content is 300 px wide")),
                 qPrintable(found));
    }

    void hiddenRootIsAProblem()
    {
        // Never shown, so nothing in it can be checked and the root itself is the only problem.
        QWidget hidden;
        QCOMPARE(PLayoutCheck::problems(&hidden), QStringList{QStringLiteral("nothing to check: the root is not shown")});
    }
};

P_TEST_MAIN(TestLayoutCheck)
#include "test_layout_check.moc"
