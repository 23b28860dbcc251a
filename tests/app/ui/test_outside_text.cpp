#include "app/ui/design/design.h"
#include "app/ui/design/typography.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/elided_label.h"
#include "app/ui/widgets/full_text_dialog.h"
#include "app/ui/widgets/long_text.h"
#include "app/ui/widgets/plain_widgets.h"
#include "platform/widgets/text_view.h"
#include "support/layout_check.h"
#include "support/test_main.h"
#include "support/test_window.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// How the screens show text from outside: cut to what they can lay out at once, isolated, and
// never read as markup.
class TestOutsideText : public QObject
{
    Q_OBJECT

    static inline const QChar fsi{0x2068};
    static inline const QChar pdi{0x2069};
    static inline const QChar ellipsis{0x2026};

    // What a rich-text reader (a tool tip's) shows of `html`.
    static QString shownAsRichText(const QString &html)
    {
        QTextDocument document;
        document.setHtml(html);
        return document.toPlainText();
    }

    // The characters of a text broken into isolated rows, without the breaks, marks and blanks.
    static QString bare(QString text)
    {
        return text.remove(fsi).remove(pdi).remove(u'\n').remove(u' ');
    }

    // What the full-text view puts on the clipboard when all of it is selected and copied, as the
    // owner does it: Ctrl+A, Ctrl+C.
    static QString copiedFromTheView(QWidget *view)
    {
        QGuiApplication::clipboard()->clear();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(PDesign::registerFonts()); }

    void excerpt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("within") << u"Lovely risotto"_s << qsizetype(14) << -1 << u"Lovely risotto"_s;
        QTest::newRow("cut, room for the ellipsis") << u"Lovely risotto"_s << qsizetype(8) << -1 << u"Lovely"_s + ellipsis;
        QTest::newRow("never inside a surrogate pair")
            << u"abcd\U0001F600efgh"_s << qsizetype(6) << -1 << u"abcd"_s + ellipsis;
        QTest::newRow("never before a combining mark")
            << u"abcde\u0301fgh"_s << qsizetype(6) << -1 << u"abcd"_s + ellipsis;
        QTest::newRow("lines") << u"one\ntwo\nthree"_s << qsizetype(100) << 2 << u"one\ntwo"_s + ellipsis;
        QTest::newRow("before a word cut in two") << u"Lovely risotto"_s << qsizetype(11) << -1 << u"Lovely"_s + ellipsis;
        QTest::newRow("a word longer than the room") << u"Risottooooo"_s << qsizetype(6) << -1 << u"Risot"_s + ellipsis;
        QTest::newRow("as many lines as allowed") << u"one\ntwo"_s << qsizetype(100) << 2 << u"one\ntwo"_s;
    }
    void excerpt()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        QFETCH(int, lines);
        QFETCH(QString, expected);
        QCOMPARE(POutsideText::excerpt(text, limit, lines), expected);
        QCOMPARE(POutsideText::exceeds(text, limit, lines), expected != text);
        QCOMPARE(POutsideText::excerptLength(text, limit, lines), expected == text ? text.size() : expected.size() - 1);
        QVERIFY(POutsideText::excerpt(text, limit, lines).size() <= std::max(limit, text.size()));
    }

    void isolated_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"Nice"_s << fsi + u"Nice"_s + pdi;
        QTest::newRow("an override ends with the text")
            << u"abc\u202Edef"_s << fsi + u"abc\u202Edef"_s + pdi;
        QTest::newRow("its own isolates stay balanced")
            << u"a\u2067b\u2069c"_s << fsi + u"a\u2067b\u2069c"_s + pdi;
        QTest::newRow("an isolate it opens is closed")
            << u"a\u2067b"_s << fsi + u"a\u2067b"_s + pdi + pdi;
        QTest::newRow("a closer it did not open is dropped")
            << u"a\u2069\u202Eb"_s << fsi + u"a\u202Eb"_s + pdi;
        QTest::newRow("each line on its own")
            << u"one\u2067\ntwo"_s << fsi + u"one\u2067"_s + pdi + pdi + u"\n"_s + fsi + u"two"_s + pdi;
        QTest::newRow("empty") << QString() << QString();
    }
    void isolated()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(POutsideText::isolated(text), expected);
    }

    // What a screen reader says of a shown text: the marks that keep outside text apart go, the
    // characters that belong to the text (joiners, soft hyphens) stay.
    void spoken_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("isolates go") << POutsideText::name(u"Table 1"_s) << u"Table 1"_s;
        QTest::newRow("every isolate and embedding goes")
            << u"\u2066a\u2069 \u2067b\u2069 \u202Ac\u202C \u202Bd\u202C \u202De\u202C \u202Ef\u202C"_s
            << u"a b c d e f"_s;
        QTest::newRow("a Persian non-joiner stays") << u"\u0645\u06CC\u200C\u062E\u0627\u0646\u0647"_s
                                                    << u"\u0645\u06CC\u200C\u062E\u0627\u0646\u0647"_s;
        QTest::newRow("a Hindi non-joiner stays") << u"\u0915\u094D\u200C\u0937"_s << u"\u0915\u094D\u200C\u0937"_s;
        QTest::newRow("the joiner inside an emoji stays")
            << fsi + u"Chef \U0001F469\u200D\U0001F373"_s + pdi << u"Chef \U0001F469\u200D\U0001F373"_s;
        QTest::newRow("a soft hyphen stays") << u"Gast\u00ADhaus"_s << u"Gast\u00ADhaus"_s;
        QTest::newRow("a word joiner stays") << u"a\u2060b"_s << u"a\u2060b"_s;
        QTest::newRow("white space folds") << u" Table\u00A0\n 1 "_s << u"Table 1"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void spoken()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(POutsideText::spoken(text), expected);
    }

    // A tool tip of any text shows it literally; markup stays text, and a deep nest of tables
    // (which overflowed the stack when a tool tip read it as rich text) is only characters, in
    // rows no wider than a tool tip (it has no space to wrap at).
    void toolTipShowsTheTextLiterally_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString markup = u"<b>x</b><a href=\"https://example.org\">y</a><img src=x>"_s;
        QTest::newRow("markup") << markup << fsi + markup + pdi;
        QTest::newRow("entities") << u"&lt;b&gt; &amp;"_s << fsi + u"&lt;b&gt; &amp;"_s + pdi;
        const QString tables = u"<table><tr><td>"_s.repeated(10000);
        QTest::newRow("nested tables") << tables << fsi + tables.left(POutsideText::toolTipLimit - 1) + ellipsis + pdi;
    }
    void toolTipShowsTheTextLiterally()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QString tip = POutsideText::toolTip(text);
        QVERIFY(Qt::mightBeRichText(tip)); // escaped markup, read as such by the tool tip
        const QString read = shownAsRichText(tip);
        QCOMPARE(bare(read), bare(shown));
        const QFontMetricsF metrics(QToolTip::font());
        for (const QString &row : read.split(u'\n')) {
            QVERIFY2(row.startsWith(fsi) && row.endsWith(pdi), qPrintable(row));
            QVERIFY2(metrics.horizontalAdvance(row) <= POutsideText::toolTipWidth + 1, qPrintable(row));
        }
    }

    void namesAndPassagesAreBounded()
    {
        const QString megabyte = u"Risotto! "_s.repeated(120000);
        const QString name = POutsideText::name(megabyte);
        QVERIFY(name.size() <= POutsideText::nameLimit + 2);
        QCOMPARE(name.front(), fsi);
        QCOMPARE(name.back(), pdi);
        QVERIFY(name.endsWith(QString(ellipsis) + pdi));
        QVERIFY(POutsideText::name(u"Table 4\nand more"_s).startsWith(fsi + u"Table 4"_s + ellipsis));
        // A passage, as the long text widget cuts it.
        QVERIFY(POutsideText::excerptLength(megabyte, POutsideText::passageLimit, POutsideText::passageLineLimit)
                <= POutsideText::passageLimit);
        const QString manyLines = u"line\n"_s.repeated(1000);
        QCOMPARE(POutsideText::excerpt(manyLines, POutsideText::passageLimit, POutsideText::passageLineLimit).count(u'\n'),
                 POutsideText::passageLineLimit - 1);
    }

    void elidedLabelFollowsItsWidth()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new PElidedLabel(2, &window);
        layout->addWidget(label);
        layout->addStretch(1);
        label->setFullText(u"The risotto was creamy and the wine list well chosen, though the main course took a while "
                           "and the dessert never came. "_s.repeated(3));
        window.resize(240, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(label->isElided());
        QStringList lines = label->text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QString(ellipsis) + pdi));
        QCOMPARE(label->height(), label->heightForWidth(label->width()));

        // Wider, the same two lines hold more of the text.
        const QString narrow = label->text();
        window.resize(600, 200);
        QTRY_VERIFY(label->text().size() > narrow.size());
        QCOMPARE(label->text().split(u'\n').size(), 2);

        // A short text shows whole, on one line.
        label->setFullText(u"Great"_s);
        QTRY_COMPARE(label->text(), fsi + u"Great"_s + pdi);
        QVERIFY(!label->isElided());
        QCOMPARE(label->heightForWidth(600), label->heightForWidth(100));
    }

    // The label follows its font, also through a style sheet, and a theme change that styles it
    // anew (its font given up and taken back) leaves it with the lines and heights of its font:
    // each as a label made in that font has them.
    void elidedLabelFollowsItsFont()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new PElidedLabel(2, &window);
        layout->addWidget(label);
        layout->addStretch(1);
        const QString text = u"The risotto was creamy and the wine list well chosen, though the main course took a while "_s.repeated(3);
        label->setFullText(text);
        window.resize(240, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(PTestWindow::settled(&window));
        // What a label of that font shows at that width.
        const auto asMadeIn = [&text, label](const QFont &font) {
            PElidedLabel fresh(2);
            fresh.setFont(font);
            fresh.resize(label->size());
            fresh.setFullText(text);
            return std::pair{fresh.text(), fresh.heightForWidth(label->width())};
        };
        const QFont normal = label->font();
        const auto before = asMadeIn(normal);
        QCOMPARE(std::pair(label->text(), label->heightForWidth(label->width())), before);

        label->setStyleSheet(u"QLabel { font-size: 26px; }"_s);
        QTRY_VERIFY(PTestWindow::settled(&window));
        QVERIFY(label->font().pixelSize() == 26);
        QCOMPARE(std::pair(label->text(), label->heightForWidth(label->width())), asMadeIn(label->font()));
        QVERIFY(label->text() != before.first);

        label->setStyleSheet(QString());
        QTRY_VERIFY(PTestWindow::settled(&window));
        QCOMPARE(label->font(), normal);
        QCOMPARE(std::pair(label->text(), label->heightForWidth(label->width())), before);

        // Styled anew as a theme change does it, the font given up and taken back.
        label->setStyleSheet(u"QLabel { padding: 0px; }"_s);
        label->setFont(QFont(normal.family(), 30));
        label->setFont(normal);
        QTRY_VERIFY(PTestWindow::settled(&window));
        QCOMPARE(std::pair(label->text(), label->heightForWidth(label->width())), asMadeIn(label->font()));
    }

    // Chips of names in a row, each given the width it asks for, show their names whole at every
    // size of type, however far the ink of a name's last letter reaches past its advance (under the
    // application's font, "Drinks" showed as "Drin…").
    void elidedLabelShowsANameWholeAtItsOwnWidth_data()
    {
        QTest::addColumn<PTextTheme::Style>("style");
        for (const PTextTheme::Style style : {PTextTheme::Style::LabelSmall, PTextTheme::Style::LabelMedium,
                                              PTextTheme::Style::BodyMedium, PTextTheme::Style::TitleSmall})
            QTest::newRow(qPrintable(PTextTheme::name(style))) << style;
    }

    void elidedLabelShowsANameWholeAtItsOwnWidth()
    {
        QFETCH(PTextTheme::Style, style);
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        design.apply(false);
        const QStringList names{u"Drinks"_s, u"Food"_s, u"Atmosphere"_s, u"Service"_s, u"Getränke"_s, u"Terrace"_s,
                                u"Waiting time"_s, u"Cleanliness"_s, u"Value for money"_s, u"Wine"_s, u"Staff"_s,
                                u"Ambiente"_s, u"Sauberkeit"_s, u"Preis-Leistung"_s, u"Jy"_s, u"Café"_s};
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QWidget *row = PPlainWidgets::flowBox(6, &window);
        QList<PElidedLabel *> chips;
        for (const QString &name : names) {
            auto *chip = qobject_cast<PElidedLabel *>(PPlainWidgets::nameLabel(name, 1, row));
            QVERIFY(chip);
            PTypography::setStyle(chip, style);
            chip->setStyleSheet(u"border: 1px solid gray; border-radius: 10px; padding: 2px 8px;"_s);
            row->layout()->addWidget(chip);
            chips.append(chip);
        }
        column->addWidget(row);
        column->addStretch(1);
        window.resize(400, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(std::all_of(chips.cbegin(), chips.cend(), [](const PElidedLabel *chip) {
            return chip->size() == chip->sizeHint() && chip->testAttribute(Qt::WA_Resized);
        }));
        QStringList cut;
        for (const PElidedLabel *chip : chips) {
            if (chip->isElided() || chip->text() != fsi + chip->fullText() + pdi)
                cut.append(chip->fullText() + u" as "_s + chip->text());
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));
    }

    // The label is as high as the lines QLabel paints: every line after the first starts on a whole
    // pixel, and a letter another font draws (a script the label's font lacks) makes its line
    // taller, so four lines may need more than four times the font's line spacing. Given less
    // height, it shows the lines that fit, whole, the last ending in "…".
    void elidedLabelHoldsTheLinesItPaints_data()
    {
        QTest::addColumn<PTextTheme::Style>("style");
        QTest::addColumn<QString>("text");
        const QString latin = u"The tables were sticky and the room felt cramped, though the risotto was worth the wait. "_s.repeated(3);
        const QString mixed = u"Service was slow, \u0916\u093E\u0928\u093E \u0905\u091A\u094D\u091B\u093E \u0925\u093E, and the room felt cramped. "_s.repeated(4);
        for (const PTextTheme::Style style : {PTextTheme::Style::BodySmall, PTextTheme::Style::BodyMedium, PTextTheme::Style::TitleLarge}) {
            QTest::addRow("%s, latin", qPrintable(PTextTheme::name(style))) << style << latin;
            QTest::addRow("%s, two scripts", qPrintable(PTextTheme::name(style))) << style << mixed;
        }
    }

    void elidedLabelHoldsTheLinesItPaints()
    {
        QFETCH(PTextTheme::Style, style);
        QFETCH(QString, text);
        PDesign design;
        design.initialize(std::make_shared<ParlivoLogger>(false));
        design.apply(false);
        QWidget window;
        window.setMinimumSize(1, 1);
        auto *layout = new QVBoxLayout(&window);
        auto *label = new PElidedLabel(4, &window);
        PTypography::setStyle(label, style);
        label->setFullText(text);
        layout->addWidget(label);
        layout->addStretch(1);
        window.resize(260, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(PTestWindow::settled(&window));
        QCOMPARE(label->text().count(u'\n') + 1, 4);
        P_VERIFY_LAYOUT(&window);

        label->setMaximumHeight(label->height() - 3);
        QTRY_VERIFY(PTestWindow::settled(&window));
        const QStringList lines = label->text().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.last().endsWith(QString(ellipsis) + pdi), qPrintable(lines.last()));
        P_VERIFY_LAYOUT(&window);
    }

    // Ten megabytes in one word: the label takes only what four lines can show.
    void elidedLabelLaysOutOnlyTheBeginning()
    {
        PElidedLabel label(4);
        label.resize(320, 100);
        label.setFullText(QString(10 * 1024 * 1024, u'x'));
        const QStringList lines = label.text().split(u'\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.last().endsWith(QString(ellipsis) + pdi));
        QVERIFY(label.isElided());
        QCOMPARE(label.fullText().size(), 10 * 1024 * 1024);
    }

    // Given less height than it asks for, the label shows the lines that fit, whole, the last one
    // ending in "…": the cut falls between lines, never through one.
    void elidedLabelCutsBetweenLines()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new PElidedLabel(4, &window);
        layout->addWidget(label);
        layout->addStretch(1);
        label->setFullText(u"The risotto was creamy and the wine list well chosen, though the main course took a while "_s.repeated(3));
        const int squeezed = int(2.5 * QFontMetricsF(label->font()).lineSpacing());
        label->setMaximumHeight(squeezed);
        window.resize(240, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(label->height(), squeezed);
        const QStringList lines = label->text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.last().endsWith(QString(ellipsis) + pdi), qPrintable(lines.last()));
        QVERIFY(label->isElided());

        // Given its room again, it shows its four lines.
        label->setMaximumHeight(QWIDGETSIZE_MAX);
        QTRY_COMPARE(label->text().split(u'\n').size(), 4);
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
    }

    void longTextOpensWhole()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *shortText = new PLongText(u"A <b>short</b> comment."_s, u"Comment"_s, &window);
        layout->addWidget(shortText);
        QCOMPARE(shortText->view()->text(), u"A <b>short</b> comment."_s);
        QVERIFY(!shortText->view()->isElided());
        QVERIFY(!shortText->showAllButton());

        const QString whole = u"word "_s.repeated(200000) + u"the end"_s;
        auto *longText = new PLongText(whole, u"Comment"_s, &window);
        layout->addWidget(longText);
        QVERIFY(longText->isCut());
        QVERIFY(longText->view()->text().size() <= POutsideText::passageLimit);
        QVERIFY(whole.startsWith(longText->view()->text()));
        QVERIFY(longText->view()->isElided());
        QCOMPARE(longText->showAllButton()->text(), u"Show full text"_s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(longText->showAllButton(), Qt::LeftButton);
        auto *dialog = window.findChild<PFullTextDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), u"Comment"_s);
        QCOMPARE(dialog->view()->text(), whole);
        QCOMPARE(copiedFromTheView(dialog->view()), whole);
        dialog->reject();
        QTRY_VERIFY(!window.findChild<PFullTextDialog *>());
    }

    // The full-text view shows the text as it came and copies it so: no line break, space or mark
    // is added where it wraps a line, whatever the text is made of.
    void fullTextViewCopiesTheTextExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << u"short"_s;
        QTest::newRow("spaces") << u"abc "_s.repeated(3000);
        QTest::newRow("no space at all") << QString(9001, u'y');
        QTest::newRow("nested tables, no space") << u"<table><tr><td>"_s.repeated(10000);
        QTest::newRow("surrogate pairs") << u"\U0001F600"_s.repeated(3001);
        QTest::newRow("lines") << (u"x"_s.repeated(5000) + u"\n\n"_s + u"z"_s.repeated(10));
        QTest::newRow("no-break spaces, carriage returns") << u"Très bien\u00A0!\r\nÀ bientôt\u2028merci"_s.repeated(300);
        QTest::newRow("a megabyte of line breaks") << QString(1024 * 1024, u'\n');
    }
    void fullTextViewCopiesTheTextExactly()
    {
        QFETCH(QString, text);
        PFullTextDialog dialog(u"Comment"_s, text);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *view = dialog.findChild<QWidget *>(u"fullTextView"_s);
        QVERIFY(view);
        QCOMPARE(copiedFromTheView(view), text);
    }

    // Ten megabytes of line breaks (the feed's cap) open from "Show full text" with only the rows in
    // sight laid out, copy whole, and go with the dialog.
    void aTextOfLineBreaksOpensAndCopies()
    {
        const QString text(10 * 1024 * 1024, u'\n');
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *longText = new PLongText(text, u"Comment"_s, &window);
        layout->addWidget(longText);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(longText->isCut());
        QTest::mouseClick(longText->showAllButton(), Qt::LeftButton);
        QPointer<PFullTextDialog> dialog = window.findChild<PFullTextDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QWidget *view = dialog->findChild<QWidget *>(u"fullTextView"_s);
        view->repaint();
        const QVariant laidOut = view->property("laidOutPieceCount");
        QVERIFY(laidOut.isValid());
        QVERIFY2(laidOut.toLongLong() < 200, qPrintable(laidOut.toString()));
        QCOMPARE(copiedFromTheView(view), text);
        dialog->reject();
        QTRY_VERIFY(!dialog);
        QGuiApplication::clipboard()->clear();
    }
};

P_TEST_MAIN(TestOutsideText)
#include "test_outside_text.moc"
