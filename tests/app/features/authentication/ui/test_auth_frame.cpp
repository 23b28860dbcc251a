/*
 * Exercises PAuthFrame with a plain label as its content: the width at which the hero panel
 * appears beside the form, the column's width, centring and vertical padding, scrolling in a short
 * window, the back button and badge, the hero texts, replacing the content and the painted
 * background in both themes. init builds a fresh frame with title and subtitle for every test and
 * cleanup destroys it, so no size or setting carries over. The design is set up once per run and
 * pageBackground sets it back to light after each row.
 */
#include "app/features/authentication/ui/auth_frame.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/design.h"
#include "support/test_main.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

class TestAuthFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The design is initialized and applied before any frame exists; pageBackground later
        // compares painted pixels with its colours.
        m_design.initialize(std::make_shared<ParlivoLogger>(false));
        m_design.apply(false);
    }

    void init()
    {
        // Kept as a raw pointer so contentCanBeReplaced can set this label back after swapping it
        // out.
        m_content = new QLabel(QStringLiteral("content"));
        m_content->setObjectName(QStringLiteral("content"));
        m_frame = std::make_unique<PAuthFrame>(m_content);
        m_frame->setTitle(QStringLiteral("Title"));
        m_frame->setSubtitle(QStringLiteral("Subtitle"));
        m_frame->show();
    }

    void cleanup() { m_frame.reset(); }

    void breakpoint_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // 959 and 960 sit either side of the breakpoint: from 960 pixels on the hero shows.
        QTest::newRow("959") << 959 << false;
        QTest::newRow("960") << 960 << true;
        QTest::newRow("800") << 800 << false;
        QTest::newRow("1280") << 1280 << true;
        QTest::newRow("1600") << 1600 << true;
    }

    // Wide: the hero beside a 460-pixel form of the same height; narrow: the form alone.
    void breakpoint()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        m_frame->resize(width, 900);
        // The switch to or from the hero may come after the resize, so it is waited for;
        // processEvents then lets the geometry settle before it is measured.
        QTRY_COMPARE(m_frame->isShowingHero(), wide);
        QCoreApplication::processEvents();
        QWidget *form = m_frame->formPanel();
        QWidget *hero = m_frame->heroPanel();
        // The column is the width less 24 pixels on each side, capped at maxContentWidth: at 800
        // wide it is the smaller of 752 and the cap.
        const int column = qMin(width - 2 * 24, PAuthFrame::maxContentWidth);
        if (wide) {
            QCOMPARE(form->width(), PAuthFrame::formPanelWidth);
            QCOMPARE(hero->height(), form->height());
            // The hero fills what the fixed-width form and the gap leave of the column, and lies
            // wholly to the left of the form.
            QCOMPARE(hero->width() + PAuthFrame::panelGap + form->width(), column);
            QVERIFY(hero->geometry().right() < form->geometry().left());
        } else {
            QVERIFY(hero->isHidden());
            QCOMPARE(form->width(), column);
        }
        // The column is at least the visible height less 32 pixels above and below.
        const int visible = m_frame->scrollArea()->viewport()->height();
        // The form panel fills the viewport's height less verticalPadding above and below, and
        // starts verticalPadding down from the viewport's top.
        QCOMPARE(form->height(), visible - 2 * PAuthFrame::verticalPadding);
        QCOMPARE(form->mapTo(m_frame->scrollArea()->viewport(), QPoint(0, 0)).y(), PAuthFrame::verticalPadding);
    }

    void columnIsCentredAndBounded()
    {
        m_frame->resize(1600, 900);
        QTRY_VERIFY(m_frame->isShowingHero());
        QCoreApplication::processEvents();
        QWidget *hero = m_frame->heroPanel();
        const int left = hero->mapTo(m_frame.get(), QPoint(0, 0)).x();
        const int right = m_frame->formPanel()->mapTo(m_frame.get(), QPoint(m_frame->formPanel()->width(), 0)).x();
        // At 1600 pixels the column reaches its cap: the hero's left edge to the form's right edge
        // is maxContentWidth. The space on either side differs by at most one pixel, allowing for
        // an odd remainder.
        QCOMPARE(right - left, PAuthFrame::maxContentWidth);
        QVERIFY(qAbs(left - (m_frame->scrollArea()->viewport()->width() - right)) <= 1);
    }

    // A short window scrolls; the content keeps its height.
    void scrollsWhenShort()
    {
        m_frame->resize(800, 300);
        QCoreApplication::processEvents();
        // At 300 pixels high the content no longer fits, so the vertical scroll bar gets a range;
        // nothing scrolls sideways.
        QTRY_VERIFY(m_frame->scrollArea()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(m_frame->scrollArea()->horizontalScrollBar()->maximum(), 0);
    }

    void backButtonAndBadge()
    {
        // Button and badge start hidden. setBackButtonShown shows the button, setBackAction sets
        // what a click runs, counted here as exactly one call.
        QVERIFY(m_frame->backButton()->isHidden());
        QVERIFY(m_frame->findChild<QLabel *>(QStringLiteral("authBadge"))->isHidden());
        int backs = 0;
        m_frame->setBackButtonShown(true);
        m_frame->setBackAction([&backs] { ++backs; });
        m_frame->setBadge(QStringLiteral("Owner Dashboard"));
        QVERIFY(m_frame->backButton()->isVisible());
        QTest::mouseClick(m_frame->backButton(), Qt::LeftButton);
        QCOMPARE(backs, 1);
        auto *badge = m_frame->findChild<QLabel *>(QStringLiteral("authBadge"));
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("Owner Dashboard"));
        // std::nullopt hides the badge again.
        m_frame->setBadge(std::nullopt);
        QVERIFY(badge->isHidden());
    }

    void heroTexts()
    {
        auto *title = m_frame->findChild<QLabel *>(QStringLiteral("authHeroTitle"));
        auto *description = m_frame->findChild<QLabel *>(QStringLiteral("authHeroDescription"));
        QVERIFY(title->text().contains(QStringLiteral("Guest feedback you can act on right away.")));
        QVERIFY(description->text().contains(QStringLiteral("Collect honest feedback directly at the table")));
        m_frame->setHeroTitle(QStringLiteral("One last step <b>before</b> you go live."));
        // Shown as text, not as markup.
        QVERIFY(title->text().contains(QStringLiteral("&lt;b&gt;before&lt;/b&gt;")));
        // std::nullopt restores the default hero title.
        m_frame->setHeroTitle(std::nullopt);
        QVERIFY(title->text().contains(QStringLiteral("Guest feedback you can act on right away.")));
        QCOMPARE(m_frame->findChild<QLabel *>(QStringLiteral("authHeroAppName"))->text(), QStringLiteral("Parlivo"));
    }

    void contentCanBeReplaced()
    {
        auto *other = new QLabel(QStringLiteral("other"));
        m_frame->setContent(other);
        QCOMPARE(m_frame->content(), other);
        // The replaced content is hidden, not shown beside the new one, and setting the first
        // label back reverses that.
        QVERIFY(m_content->isHidden());
        QVERIFY(other->isVisible());
        m_frame->setContent(m_content);
        QVERIFY(other->isHidden());
        QVERIFY(m_content->isVisible());
    }

    void pageBackground_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void pageBackground()
    {
        QFETCH(bool, dark);
        m_design.apply(dark);
        m_frame->resize(1280, 800);
        QCoreApplication::processEvents();
        const QImage shot = m_frame->grab().toImage();
        // Pixel (4, 4) must be the theme's page background. A point 10 pixels in from the form
        // panel's right edge, half way down, must be the panel's surface.
        QCOMPARE(shot.pixelColor(4, 4).rgb(), PColors::values(dark).pageBackground.rgb());
        // Inside the form panel, away from its text.
        QWidget *form = m_frame->formPanel();
        const QPoint inside = form->mapTo(m_frame.get(), QPoint(form->width() - 10, form->height() / 2));
        QCOMPARE(shot.pixelColor(inside).rgb(), PColors::values(dark).panelSurface.rgb());
        // Back to light so the next row and later tests start from the same theme.
        m_design.apply(false);
    }

private:
    PDesign m_design;
    QLabel *m_content = nullptr;
    std::unique_ptr<PAuthFrame> m_frame;
};

P_TEST_MAIN(TestAuthFrame)
#include "test_auth_frame.moc"
