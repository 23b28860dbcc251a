#include "app/features/insights/ui/ai_insights_page.h"
#include "app/features/insights/ui/summary_detail_page.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/error_state.h"

#include "screen_rows_fixture.h"
#include "support/test_main.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The insights list's cards and the links to one summary.
class TestInsightsSummaries : public QObject
{
    Q_OBJECT

    static inline const QString summaryId = u"7a2b3c4d-0002-4b7a-9c3d-5e6f7a8b9c0d"_s;
    static inline const QString notFound = u"This summary could not be found."_s;

    static bool showsNotFound(const QWidget *page)
    {
        for (const QLabel *label : page->findChildren<QLabel *>()) {
            if (label->isVisibleTo(page->window()) && label->text() == notFound)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase() { PTestContainer::design()->apply(false); }

    void init()
    {
        QVERIFY(m_fx.start());
        m_fx.summaries = {m_fx.summaryRow(summaryId, u"Guests loved the terrace and the risotto. "_s.repeated(40))};
    }
    void cleanup() { m_fx.finish(); }
    void cleanupTestCase() { m_fx.backend.reset(); }

    void cardCutsTheSummaryAtFourLines_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("list column") << 1280;
        QTest::newRow("narrow") << 600;
    }
    void cardCutsTheSummaryAtFourLines()
    {
        QFETCH(int, width);
        ProviderContainer &container = m_fx.container(PUtcTimestamp::parse(u"2025-03-12T09:00:00Z"_s).value());
        auto *page = m_fx.show(new AIInsightsPage(container, m_fx.navigation, std::nullopt), width);
        QTRY_VERIFY_WITH_TIMEOUT(PScreenRowsTest::visibleChild<PElidedLabel>(page, u"insightsSummaryCardText"_s), 10000);
        auto *text = PScreenRowsTest::visibleChild<PElidedLabel>(page, u"insightsSummaryCardText"_s);
        // Four lines high once laid out (it shows the lines its height holds), and every line
        // within the card.
        QTRY_COMPARE(text->height(), text->heightForWidth(text->width()));
        const QStringList lines = text->text().split(u'\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.last().endsWith(QString(QChar(0x2026)) + QChar(0x2069)), qPrintable(lines.last()));
        QVERIFY(text->isElided());
        for (const QString &line : lines)
            QVERIFY(text->fontMetrics().horizontalAdvance(line) <= text->width());

        // Given less height than four lines (as the card once got it at 1 280 px), the cut still
        // falls between lines: the lines that fit, whole, the last ending in "…".
        const qreal lineSpacing = QFontMetricsF(text->font()).lineSpacing();
        text->setMaximumHeight(int(2.6 * lineSpacing));
        QTRY_COMPARE(text->height(), int(2.6 * lineSpacing));
        const QStringList shown = text->text().split(u'\n');
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.size() * lineSpacing <= text->height());
        QVERIFY2(shown.last().endsWith(QString(QChar(0x2026)) + QChar(0x2069)), qPrintable(shown.last()));
    }

    // A link to a summary whose id is no id at all reads as a summary that is not there, on the
    // wide page's pane and on the narrow detail page, and asks the backend nothing about it.
    void anIdThatIsNoIdIsNotFound_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("id");
        QTest::newRow("wide, not a uuid") << true << u"not-a-uuid"_s;
        QTest::newRow("narrow, not a uuid") << false << u"not-a-uuid"_s;
        QTest::newRow("narrow, almost a uuid") << false << u"7a2b3c4d-0002-4b7a-9c3d-5e6f7a8b9c0"_s;
        QTest::newRow("wide, an unknown uuid") << true << u"00000000-0000-4000-8000-000000000000"_s;
    }
    void anIdThatIsNoIdIsNotFound()
    {
        QFETCH(bool, wide);
        QFETCH(QString, id);
        ProviderContainer &container = m_fx.container(PUtcTimestamp::parse(u"2025-03-12T09:00:00Z"_s).value());
        QWidget *page = wide ? static_cast<QWidget *>(m_fx.show(new AIInsightsPage(container, m_fx.navigation, id), 1280))
                             : m_fx.show(new SummaryDetailPage(container, m_fx.navigation, id), 600);
        QTRY_VERIFY_WITH_TIMEOUT(showsNotFound(page), 10000);
        QVERIFY(!PScreenRowsTest::visibleChild<PErrorState>(page, QString()));
        if (id.size() == 36 && id.count(u'-') == 4)
            return; // a well-formed id is asked for, and found to be no row
        for (const PRecordedRequest &request : m_fx.backend->fake().requests()) {
            if (request.path == QLatin1String("/rest/v1/ai_summaries"))
                QVERIFY2(request.query.queryItemValue(u"id"_s, QUrl::FullyDecoded) != u"eq."_s + id, request.rawQuery.constData());
        }
    }

private:
    PScreenRowsTest::Fixture m_fx;
};

P_TEST_MAIN(TestInsightsSummaries)
#include "test_insights_summaries.moc"
