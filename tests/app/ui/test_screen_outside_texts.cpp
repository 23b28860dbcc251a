#include "app/features/dashboard/ui/dashboard_page.h"
#include "app/features/feedback/ui/feedback_detail_page.h"
#include "app/features/feedback/ui/feedback_feed_page.h"
#include "app/features/feedback/ui/feedback_feed_view.h"
#include "app/features/feedback/ui/feedback_list_model.h"
#include "app/features/insights/ui/ai_insights_page.h"
#include "app/features/insights/ui/summary_detail_page.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/full_text_dialog.h"
#include "app/ui/widgets/long_text.h"
#include "platform/widgets/text_view.h"

#include "screen_rows_fixture.h"
#include "support/test_main.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace Qt::Literals::StringLiterals;

// Where an outside text shows, and which of a row's texts it is.
enum class OutsideTextSurface {
    feedCard,        // the comment on the feed's card
    feedPane,        // the comment in the wide feed's detail pane
    detailPage,      // the comment on the narrow detail page
    detailAiSummary, // the AI's summary of a feedback on the detail page
    detailEvidence,  // the AI's evidence for a category on the detail page
    dashboardRecent, // the comment in the dashboard's recent list, and its tool tip
    dashboardQuote,  // the comment quoted by the biggest-issue card
    insightsCard,    // an AI summary on the insights list
    insightsDetail,  // an AI summary in the insights detail pane
    insightsTopic,   // a topic the AI named, on the summary's own page
};

Q_DECLARE_METATYPE(OutsideTextSurface)

// Every text from a guest, the AI or the backend shows as itself: markup stays characters (no
// link, no image, no table), and its directional marks end where it ends (a label isolates it; a
// passage's text view lays it out by itself).
class TestScreenOutsideTexts : public QObject
{
    Q_OBJECT

    static inline const QString feedbackId = u"6f1c2a4e-0001-4b7a-9c3d-5e6f7a8b9c0d"_s;
    static inline const QString summaryId = u"7a2b3c4d-0002-4b7a-9c3d-5e6f7a8b9c0d"_s;
    static inline const QChar fsi = PScreenRowsTest::fsi;
    static inline const QChar pdi = PScreenRowsTest::pdi;

    static QJsonObject analysisWith(const QString &summary, const QString &evidence)
    {
        return QJsonObject{{u"summary"_s, summary},
                           {u"categories"_s, QJsonObject{{u"service"_s, QJsonObject{{u"mentioned"_s, true},
                                                                                   {u"polarity"_s, u"negative"_s},
                                                                                   {u"confidence"_s, 0.9},
                                                                                   {u"evidence"_s, evidence}}}}}};
    }

private Q_SLOTS:
    void initTestCase() { PTestContainer::design()->apply(false); }

    void init() { QVERIFY(m_fx.start()); }
    void cleanup() { m_fx.finish(); }
    void cleanupTestCase() { m_fx.backend.reset(); }

    void showsTheTextLiterally_data()
    {
        QTest::addColumn<OutsideTextSurface>("surface");
        QTest::addColumn<QString>("text");
        const QList<std::pair<const char *, QString>> texts{
            {"markup", u"<b>x</b><a href=\"https://example.org\">y</a><img src=x>"_s},
            {"override", u"ok \u202Eevil\u2069 <i>still</i>"_s},
        };
        const QList<std::pair<const char *, OutsideTextSurface>> surfaces{
            {"feed card", OutsideTextSurface::feedCard},
            {"feed pane", OutsideTextSurface::feedPane},
            {"detail page", OutsideTextSurface::detailPage},
            {"detail: AI summary", OutsideTextSurface::detailAiSummary},
            {"detail: evidence", OutsideTextSurface::detailEvidence},
            {"dashboard: recent", OutsideTextSurface::dashboardRecent},
            {"dashboard: quote", OutsideTextSurface::dashboardQuote},
            {"insights: card", OutsideTextSurface::insightsCard},
            {"insights: detail", OutsideTextSurface::insightsDetail},
            {"insights: topic", OutsideTextSurface::insightsTopic},
        };
        for (const auto &[surfaceName, surface] : surfaces) {
            for (const auto &[textName, text] : texts)
                QTest::addRow("%s, %s", surfaceName, textName) << surface << text;
        }
    }

    void showsTheTextLiterally()
    {
        QFETCH(OutsideTextSurface, surface);
        QFETCH(QString, text);
        // The text as every surface shows it: itself, between the isolate marks.
        const QString shown = POutsideText::isolated(text);

        m_fx.feedbacks = {m_fx.feedbackRow(feedbackId, 2, u"2025-03-04T22:30:00Z"_s, text,
                                           {{u"negative_tags"_s, QJsonArray{u"service"_s}},
                                            {u"ai_analysis"_s, analysisWith(text, text)}})};
        m_fx.summaries = {m_fx.summaryRow(summaryId, text,
                                          {{u"topics"_s, QJsonArray{QJsonObject{{u"label"_s, text}, {u"mention_count"_s, 3}}}}})};
        ProviderContainer &container = m_fx.container(PUtcTimestamp::parse(u"2025-03-06T09:00:00Z"_s).value());

        switch (surface) {
        case OutsideTextSurface::feedCard: {
            auto *page = m_fx.show(new FeedbackFeedPage(container, m_fx.navigation), 600);
            QTRY_COMPARE_WITH_TIMEOUT(page->listModel()->rowCount(), 1, 10000);
            QTRY_COMPARE(page->listView()->cardContent(0).comment, shown);
            QCOMPARE(page->listModel()->index(0).data().toString(), shown);
            return;
        }
        case OutsideTextSurface::feedPane: {
            auto *page = m_fx.show(new FeedbackFeedPage(container, m_fx.navigation), 1280);
            checkView(page, u"feedbackDetailCommentText"_s, text);
            return;
        }
        case OutsideTextSurface::detailPage:
        case OutsideTextSurface::detailAiSummary:
        case OutsideTextSurface::detailEvidence: {
            auto *page = m_fx.show(new FeedbackDetailPage(container, m_fx.navigation, feedbackId), 600);
            const QString name = surface == OutsideTextSurface::detailPage        ? u"feedbackDetailCommentText"_s
                                 : surface == OutsideTextSurface::detailAiSummary ? u"feedbackAiSummary"_s
                                                                       : u"feedbackSignalEvidence"_s;
            checkView(page, name, text);
            return;
        }
        case OutsideTextSurface::dashboardRecent: {
            auto *page = m_fx.show(new DashboardPage(container, m_fx.navigation), 1280);
            QLabel *label = checkLabel(page, u"dashboardRecentComment"_s, shown, true);
            if (!label)
                return;
            QTextDocument tip;
            tip.setHtml(label->toolTip());
            QCOMPARE(bare(tip.toPlainText()), bare(shown));
            return;
        }
        case OutsideTextSurface::dashboardQuote: {
            auto *page = m_fx.show(new DashboardPage(container, m_fx.navigation), 1280);
            checkLabel(page, u"biggestIssueQuoteText"_s, QChar(0x201E) + shown + u'"', true);
            return;
        }
        case OutsideTextSurface::insightsCard:
        case OutsideTextSurface::insightsDetail: {
            auto *page = m_fx.show(new AIInsightsPage(container, m_fx.navigation, std::nullopt), 1280);
            if (surface == OutsideTextSurface::insightsCard)
                checkLabel(page, u"insightsSummaryCardText"_s, shown, true);
            else
                checkView(page, u"summaryDetailText"_s, text);
            return;
        }
        case OutsideTextSurface::insightsTopic: {
            auto *page = m_fx.show(new SummaryDetailPage(container, m_fx.navigation, summaryId), 600);
            checkLabel(page, u"summaryTopicLabel"_s, shown, true);
            return;
        }
        }
    }

    // Ten thousand nested tables in a comment (150 KB without a space): hovering it in the
    // dashboard's recent list shows the characters in a tool tip (read as markup, they overflowed
    // the stack), in rows that keep the tool tip within the screen.
    void nestedTablesInAToolTip()
    {
        const QString tables = u"<table><tr><td>"_s.repeated(10000);
        m_fx.feedbacks = {m_fx.feedbackRow(feedbackId, 1, u"2025-03-04T22:30:00Z"_s, tables)};
        ProviderContainer &container = m_fx.container(PUtcTimestamp::parse(u"2025-03-06T09:00:00Z"_s).value());
        auto *page = m_fx.show(new DashboardPage(container, m_fx.navigation), 1280);
        QTRY_VERIFY_WITH_TIMEOUT(PScreenRowsTest::visibleChild<QLabel>(page, u"dashboardRecentComment"_s), 10000);
        QLabel *label = PScreenRowsTest::visibleChild<QLabel>(page, u"dashboardRecentComment"_s);
        QVERIFY(label->text().startsWith(fsi + u"<table><tr><td>"_s));

        const QPoint inside = label->rect().center();
        QHelpEvent hover(QEvent::ToolTip, inside, label->mapToGlobal(inside));
        QApplication::sendEvent(label, &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QTextDocument tip;
        tip.setHtml(QToolTip::text());
        QVERIFY(tip.toPlainText().startsWith(fsi + u"<table><tr><td><table>"_s));
        QVERIFY(bare(tip.toPlainText()).size() <= POutsideText::toolTipLimit);
        QWidget *shownTip = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->inherits("QTipLabel") && top->isVisible())
                shownTip = top;
        }
        QVERIFY(shownTip);
        const QRect screen = label->screen()->availableGeometry();
        QVERIFY2(shownTip->width() <= screen.width(), qPrintable(QString::number(shownTip->width())));
        QToolTip::hideText();
    }

    // A comment of 150 KB without a space (ten thousand "<table><tr><td>"), and an AI summary like
    // it: each surface wraps the run anywhere within its box, and the page's actions stay in the
    // window, at 400 px and wide.
    void keepsItsActionsInViewWithAnUnbrokenText_data()
    {
        QTest::addColumn<OutsideTextSurface>("surface");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        // Each surface with its action, its text and the window widths it is tried at.
        struct Surface
        {
            const char *name;
            OutsideTextSurface surface;
            QString action;
            QString text;
            QList<int> widths;
        };
        const QList<Surface> surfaces{
            {"feed pane", OutsideTextSurface::feedPane, u"feedbackDetailDelete"_s, u"feedbackDetailCommentText"_s, {1280, 960}},
            {"detail page", OutsideTextSurface::detailPage, u"feedbackDetailPageDelete"_s, u"feedbackDetailCommentText"_s, {400}},
            {"dashboard", OutsideTextSurface::dashboardRecent, u"dashboardViewAllFeedback"_s, u"dashboardRecentComment"_s, {400, 1280}},
            {"insights pane", OutsideTextSurface::insightsDetail, u"summaryDelete"_s, u"summaryDetailText"_s, {1280}},
            {"insights page", OutsideTextSurface::insightsTopic, u"summaryDetailDelete"_s, u"summaryDetailText"_s, {400}},
        };
        for (const Surface &each : surfaces) {
            for (const int width : each.widths)
                QTest::addRow("%s, %d", each.name, width) << each.surface << width << each.action << each.text;
        }
    }
    void keepsItsActionsInViewWithAnUnbrokenText()
    {
        QFETCH(OutsideTextSurface, surface);
        QFETCH(int, width);
        QFETCH(QString, action);
        QFETCH(QString, text);
        const QString run = u"<table><tr><td>"_s.repeated(10000);
        // A name as long as one may be, without a space either: a table's label, a topic.
        const QString name = u"<td>"_s.repeated(50);
        const QString tableId = u"0b1c2d3e-0001-4b7a-9c3d-5e6f7a8b9c0d"_s;
        m_fx.tables = {QJsonObject{{u"id"_s, tableId}, {u"restaurant_id"_s, m_fx.restaurantId}, {u"label"_s, name},
                                   {u"qr_code_token"_s, u"token"_s}, {u"created_at"_s, u"2025-03-01T10:00:00Z"_s}}};
        m_fx.feedbacks = {m_fx.feedbackRow(feedbackId, 2, u"2025-03-04T22:30:00Z"_s, run,
                                           {{u"table_id"_s, tableId}, {u"negative_tags"_s, QJsonArray{u"service"_s}},
                                            {u"ai_analysis"_s, analysisWith(run, run)}})};
        m_fx.summaries = {m_fx.summaryRow(
            summaryId, run,
            {{u"topics"_s, QJsonArray{QJsonObject{{u"label"_s, name}, {u"mention_count"_s, 3}}}},
             {u"highlights"_s, QJsonArray{QJsonObject{{u"summary"_s, run.left(3000)}, {u"severity"_s, u"high"_s}, {u"category"_s, name}}}}})};
        ProviderContainer &container = m_fx.container(PUtcTimestamp::parse(u"2025-03-06T09:00:00Z"_s).value());
        QWidget *page = nullptr;
        switch (surface) {
        case OutsideTextSurface::feedPane:
            page = m_fx.show(new FeedbackFeedPage(container, m_fx.navigation), width);
            break;
        case OutsideTextSurface::detailPage:
            page = m_fx.show(new FeedbackDetailPage(container, m_fx.navigation, feedbackId), width);
            break;
        case OutsideTextSurface::dashboardRecent:
            page = m_fx.show(new DashboardPage(container, m_fx.navigation), width);
            break;
        case OutsideTextSurface::insightsDetail:
            page = m_fx.show(new AIInsightsPage(container, m_fx.navigation, std::nullopt), width);
            break;
        default:
            page = m_fx.show(new SummaryDetailPage(container, m_fx.navigation, summaryId), width);
            break;
        }
        QWidget *window = page->window();
        QTRY_VERIFY_WITH_TIMEOUT(PScreenRowsTest::visibleChild<QWidget>(page, text), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(PScreenRowsTest::visibleChild<QWidget>(page, action), 10000);
        QWidget *shown = PScreenRowsTest::visibleChild<QWidget>(page, text);
        QWidget *button = PScreenRowsTest::visibleChild<QWidget>(page, action);
        // Laid out as the window stands, the text within its box and the action within the window's
        // width (the page scrolls down to it).
        QTRY_COMPARE(window->width(), width);
        const auto left = [window](const QWidget *widget) { return widget->mapTo(window, QPoint(0, 0)).x(); };
        QTRY_VERIFY2(left(button) >= 0 && left(button) + button->width() <= width,
                     qPrintable(u"%1 wide at %2"_s.arg(button->width()).arg(left(button))));
        QVERIFY2(left(shown) + shown->width() <= width, qPrintable(QString::number(left(shown) + shown->width())));
        QVERIFY(page->minimumSizeHint().width() <= width);
    }

    // A megabyte of text on each surface: no label on the screen holds more than a passage, the
    // surface shows the text's beginning ending in "…", and where it is a passage, "Show full
    // text" opens all of it.
    void boundsALongText_data()
    {
        QTest::addColumn<OutsideTextSurface>("surface");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opensWhole");
        QTest::newRow("feed card") << OutsideTextSurface::feedCard << QString() << false;
        QTest::newRow("feed pane") << OutsideTextSurface::feedPane << u"feedbackDetailCommentText"_s << true;
        QTest::newRow("detail page") << OutsideTextSurface::detailPage << u"feedbackDetailCommentText"_s << true;
        QTest::newRow("detail: AI summary") << OutsideTextSurface::detailAiSummary << u"feedbackAiSummary"_s << true;
        QTest::newRow("detail: evidence") << OutsideTextSurface::detailEvidence << u"feedbackSignalEvidence"_s << true;
        QTest::newRow("dashboard: recent") << OutsideTextSurface::dashboardRecent << u"dashboardRecentComment"_s << false;
        QTest::newRow("dashboard: quote") << OutsideTextSurface::dashboardQuote << u"biggestIssueQuoteText"_s << false;
        QTest::newRow("insights: card") << OutsideTextSurface::insightsCard << u"insightsSummaryCardText"_s << false;
        QTest::newRow("insights: detail") << OutsideTextSurface::insightsDetail << u"summaryDetailText"_s << true;
        QTest::newRow("insights: topic") << OutsideTextSurface::insightsTopic << u"summaryTopicLabel"_s << false;
    }

    void boundsALongText()
    {
        QFETCH(OutsideTextSurface, surface);
        QFETCH(QString, name);
        QFETCH(bool, opensWhole);
        const QString words = u"The risotto was creamy, the service slow. "_s;
        const QString text = words.repeated((1 << 20) / words.size()) + u"The end."_s;

        m_fx.feedbacks = {m_fx.feedbackRow(feedbackId, 2, u"2025-03-04T22:30:00Z"_s, text,
                                           {{u"negative_tags"_s, QJsonArray{u"service"_s}},
                                            {u"ai_analysis"_s, analysisWith(text, text)}})};
        m_fx.summaries = {m_fx.summaryRow(summaryId, text,
                                          {{u"topics"_s, QJsonArray{QJsonObject{{u"label"_s, text}, {u"mention_count"_s, 3}}}}})};
        ProviderContainer &container = m_fx.container(PUtcTimestamp::parse(u"2025-03-06T09:00:00Z"_s).value());

        QWidget *page = nullptr;
        switch (surface) {
        case OutsideTextSurface::feedCard: {
            auto *feed = m_fx.show(new FeedbackFeedPage(container, m_fx.navigation), 600);
            QTRY_COMPARE_WITH_TIMEOUT(feed->listModel()->rowCount(), 1, 10000);
            QTRY_VERIFY(!feed->listView()->cardContent(0).comment.isEmpty());
            const QString comment = feed->listView()->cardContent(0).comment;
            // The card's own preview: the first 120 characters.
            QCOMPARE(comment, fsi + text.left(120) + u"..."_s + pdi);
            return;
        }
        case OutsideTextSurface::feedPane:
            page = m_fx.show(new FeedbackFeedPage(container, m_fx.navigation), 1280);
            break;
        case OutsideTextSurface::detailPage:
        case OutsideTextSurface::detailAiSummary:
        case OutsideTextSurface::detailEvidence:
            page = m_fx.show(new FeedbackDetailPage(container, m_fx.navigation, feedbackId), 600);
            break;
        case OutsideTextSurface::dashboardRecent:
        case OutsideTextSurface::dashboardQuote:
            page = m_fx.show(new DashboardPage(container, m_fx.navigation), 1280);
            break;
        case OutsideTextSurface::insightsCard:
        case OutsideTextSurface::insightsDetail:
            page = m_fx.show(new AIInsightsPage(container, m_fx.navigation, std::nullopt), 1280);
            break;
        case OutsideTextSurface::insightsTopic:
            page = m_fx.show(new SummaryDetailPage(container, m_fx.navigation, summaryId), 600);
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(PScreenRowsTest::visibleChild<QWidget>(page, name), 10000);
        for (const QLabel *any : page->window()->findChildren<QLabel *>())
            QVERIFY2(any->text().size() <= POutsideText::passageLimit + 4, qPrintable(any->objectName()));
        for (const PTextView *any : page->window()->findChildren<PTextView *>())
            QVERIFY2(any->text().size() <= POutsideText::passageLimit, qPrintable(any->objectName()));
        if (!opensWhole) {
            QLabel *label = PScreenRowsTest::visibleChild<QLabel>(page, name);
            QVERIFY(label);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(label->text().contains(u"The risotto"_s));
            QVERIFY(label->text().contains(PScreenRowsTest::ellipsis));
            QVERIFY(!label->text().contains(u"The end."_s));
            return;
        }

        // A passage: its beginning, as it was written, with "…" drawn after it.
        PTextView *view = PScreenRowsTest::visibleChild<PTextView>(page, name);
        QVERIFY(view);
        QVERIFY(view->text().startsWith(u"The risotto"_s));
        QVERIFY(text.startsWith(view->text()));
        QVERIFY(view->isElided());
        auto *longText = qobject_cast<PLongText *>(view->parentWidget());
        QVERIFY(longText);
        QVERIFY(longText->isCut());
        QVERIFY(longText->showAllButton()->isVisibleTo(page->window()));
        QTest::mouseClick(longText->showAllButton(), Qt::LeftButton);
        auto *dialog = page->window()->findChild<PFullTextDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->view()->text(), text);
        dialog->reject();
    }

private:
    // The characters of a text broken into isolated rows, without the breaks, marks and blanks.
    static QString bare(QString text)
    {
        text.remove(fsi).remove(pdi).remove(u'\n').remove(u' ');
        return text;
    }

    // The text view named `name` shows `expected`, the text as it came.
    void checkView(QWidget *page, const QString &name, const QString &expected)
    {
        QTRY_VERIFY_WITH_TIMEOUT(PScreenRowsTest::visibleChild<PTextView>(page, name), 10000);
        QCOMPARE(PScreenRowsTest::visibleChild<PTextView>(page, name)->text(), expected);
    }

    // The label named `name` shows `expected` as plain text (`wrapped`: broken into lines, each one
    // isolated); the label, or none after a failure.
    QLabel *checkLabel(QWidget *page, const QString &name, const QString &expected, bool wrapped = false)
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(PScreenRowsTest::visibleChild<QLabel>(page, name), 10000); }();
        QLabel *label = PScreenRowsTest::visibleChild<QLabel>(page, name);
        if (!label)
            return nullptr;
        [&] {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            if (!wrapped) {
                QCOMPARE(label->text(), expected);
                return;
            }
            // Where the lines break is the font's business; the characters are the text's (once
            // the label has the height of its lines).
            QTRY_COMPARE(bare(label->text()), bare(expected));
            for (const QString &line : label->text().split(u'\n'))
                QVERIFY2(line.startsWith(fsi) && line.endsWith(pdi), qPrintable(line));
        }();
        return QTest::currentTestFailed() ? nullptr : label;
    }

    PScreenRowsTest::Fixture m_fx;
};

P_TEST_MAIN(TestScreenOutsideTexts)
#include "test_screen_outside_texts.moc"
