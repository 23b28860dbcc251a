#include "platform/widgets/text_view.h"
#include "tests/platform/widgets/text_view_test_support.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStyleHints>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTestEventList>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The read-only text view: it shows any text, however long, laying out only what is in sight, and
// what is selected and copied is the text itself, character for character.
class TestTextView : public QObject
{
    Q_OBJECT

    static QString clipboardAfterCopyingAll(PTextView &view)
    {
        QGuiApplication::clipboard()->clear();
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    }

    static QString lineBreaks(qsizetype count) { return QString(count, u'\n'); }

    // Where the caret is, as a screen reader learns it; -1 when the view tells none.
    static int caretOf(PTextView &view)
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
        return accessible && accessible->textInterface() ? accessible->textInterface()->cursorPosition() : -1;
    }

    // The caret's box in the viewport, as a screen reader learns it.
    static QRect caretRectOf(PTextView &view)
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
        if (!accessible || !accessible->textInterface())
            return {};
        QAccessibleTextInterface *text = accessible->textInterface();
        const QRect global = text->characterRect(text->cursorPosition());
        return global.translated(-view.viewport()->mapToGlobal(QPoint(0, 0)));
    }

    static QTestEventList keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> clicks)
    {
        QTestEventList list;
        for (const auto &[key, modifiers] : clicks)
            list.addKeyClick(key, modifiers);
        return list;
    }

private Q_SLOTS:
    void copiesTheTextExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << u"The risotto was creamy, the service slow.\nWe'll be back."_s;
        QTest::newRow("no-break spaces and tabs") << u"Très bien\u00A0! \tÀ bientôt\u202F!"_s;
        QTest::newRow("carriage returns") << u"one\r\ntwo\rthree\r\n"_s;
        QTest::newRow("line and paragraph separators") << u"one\u2028two\u2029three"_s;
        QTest::newRow("surrogate pairs") << u"\U0001F600\U0001F355"_s.repeated(3000);
        QTest::newRow("combining marks") << u"e\u0301\u0301\u0301"_s.repeated(2000);
        QTest::newRow("right to left") << u"ok \u202Eevil\u202C \u0645\u0631\u062D\u0628\u0627 <b>x</b>"_s;
        QTest::newRow("an unbroken run") << u"<table><tr><td>"_s.repeated(10000);
        QTest::newRow("a long line") << u"word "_s.repeated(40000);
        QTest::newRow("line breaks") << lineBreaks(1024 * 1024);
        QTest::newRow("ends with a line break") << u"last line\n"_s;
        QTest::newRow("empty lines between") << u"a\n\n\nb"_s;
    }
    void copiesTheTextExactly()
    {
        QFETCH(QString, text);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 400, 300));
        QCOMPARE(view.text(), text);
        QCOMPARE(clipboardAfterCopyingAll(view), text);
        QCOMPARE(view.selectedText(), text);

        // A part of it: the characters between the two ends, nothing added.
        const qsizetype from = text.size() / 3;
        const qsizetype to = text.size() * 2 / 3;
        view.setSelection(from, to);
        QGuiApplication::clipboard()->clear();
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(from, to - from));
    }

    // Dragging over rows the view broke copies the characters between the two ends: the breaks
    // are not in the text.
    void selectsAcrossItsRowsWithTheMouse()
    {
        const QString text = u"<table><tr><td>"_s.repeated(1000) + u" and the end"_s;
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 300, 400));
        QWidget *surface = view.viewport();
        const QPoint start(5, 5);
        const QPoint end(surface->width() - 5, surface->height() - 20);
        QCOMPARE(view.offsetAt(start), 0);
        QTest::mousePress(surface, Qt::LeftButton, {}, start);
        QTest::mouseMove(surface, end);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, end);
        const QString selected = view.selectedText();
        QVERIFY2(selected.size() > 300, qPrintable(QString::number(selected.size())));
        QCOMPARE(selected, text.left(selected.size()));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);

        // A double click takes the word under the pointer.
        view.setText(u"creamy risotto"_s);
        QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(view.fontMetrics().horizontalAdvance(u"creamy ris"_s), 8));
        QCOMPARE(view.selectedText(), u"risotto"_s);
    }

    // Grown to its text, an unbroken run wraps within the view's width instead of widening it.
    void wrapsAnUnbrokenRunWithinItsWidth()
    {
        const QString run = u"<table><tr><td>"_s.repeated(130);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new PTextView(&window);
        view->setGrowing(true);
        view->setText(run);
        layout->addWidget(view);
        layout->addStretch(1);
        window.resize(300, 2000);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(view->width(), 300);
        QVERIFY(view->minimumSizeHint().width() <= 300);
        QVERIFY(window.minimumSizeHint().width() <= 300);
        const QFontMetricsF metrics(view->font());
        const int rows = int(metrics.horizontalAdvance(run) / 300);
        QVERIFY2(view->height() >= rows * metrics.lineSpacing(), qPrintable(QString::number(view->height())));
        QCOMPARE(view->height(), view->heightForWidth(300));
        QVERIFY(view->heightForWidth(600) < view->heightForWidth(300));
        QCOMPARE(view->verticalScrollBar()->isVisible(), false);
    }

    // In a page that scrolls, a growing view takes the height of its text at the width it gets,
    // however narrow it was when the page was first laid out.
    void growsInAScrollingPage()
    {
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *view = new PTextView(page);
        view->setGrowing(true);
        view->setText(u"<table><tr><td>"_s.repeated(130));
        layout->addWidget(view);
        layout->addStretch(1);
        area.setWidget(page);
        area.resize(400, 300);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_COMPARE(view->height(), view->heightForWidth(view->width()));
        QTRY_COMPARE(page->height(), std::max(area.viewport()->height(), page->heightForWidth(page->width())));
    }

    // A growing view asks for the width that keeps a short text on one row, also when the ink of
    // its last letter reaches past the advance (the "s" of "Drinks" in Inter went to a row of its own).
    void asksForTheWidthOfItsTextOnOneRow_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("spacing");
        QTest::newRow("10 px medium, spaced") << 10 << int(QFont::Medium) << 0.5;
        QTest::newRow("12 px medium, spaced") << 12 << int(QFont::Medium) << 0.5;
        QTest::newRow("14 px regular") << 14 << int(QFont::Normal) << 0.0;
        QTest::newRow("16 px bold") << 16 << int(QFont::Bold) << 0.0;
    }

    void asksForTheWidthOfItsTextOnOneRow()
    {
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(qreal, spacing);
        QFont font(u"Inter"_s);
        font.setPixelSize(pixelSize);
        font.setWeight(QFont::Weight(weight));
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        QStringList broken;
        for (const QString &name : {u"Drinks"_s, u"Cleanliness"_s, u"Staff"_s, u"Sauberkeit"_s, u"Atmosphere"_s, u"Jy"_s}) {
            PTextView view;
            view.setFont(font);
            view.setGrowing(true);
            view.setText(name);
            if (view.heightForWidth(view.sizeHint().width()) != view.heightForWidth(1000))
                broken.append(name);
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u", "_s)));
    }

    // An elided view draws "…" after its text; the mark is never copied.
    void theEllipsisIsNotText()
    {
        PTextView view;
        view.setGrowing(true);
        view.setText(u"The beginning of a long comment"_s);
        view.setElided(true);
        view.resize(400, view.heightForWidth(400));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(clipboardAfterCopyingAll(view), u"The beginning of a long comment"_s);
        QCOMPARE(view.offsetAt(QPointF(399, 5)), view.text().size());
    }

    // Ten megabytes of line breaks, or one ten-megabyte line: the view opens with only the rows in
    // sight laid out, goes to the end and back, and copies all of it.
    void laysOutOnlyWhatIsInSight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("line breaks") << lineBreaks(10 * 1024 * 1024);
        QTest::newRow("one line") << u"Risotto, creamy. "_s.repeated(10 * 1024 * 1024 / 17);
    }
    void laysOutOnlyWhatIsInSight()
    {
        QFETCH(QString, text);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 640, 520));
        view.repaint();
        QVERIFY(view.pieceCount() > 1000);
        QVERIFY2(view.laidOutPieceCount() < 200, qPrintable(QString::number(view.laidOutPieceCount())));
        QScrollBar *bar = view.verticalScrollBar();
        QVERIFY(bar->maximum() > 1000);

        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        view.repaint();
        QCOMPARE(bar->value(), bar->maximum());
        QWidget *surface = view.viewport();
        QCOMPARE(view.offsetAt(QPointF(surface->width() - 1, surface->height() - 1)), text.size());
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        view.repaint();
        QCOMPARE(bar->value(), 0);
        QCOMPARE(view.offsetAt(QPointF(0, 0)), 0);
        QVERIFY2(view.laidOutPieceCount() < 400, qPrintable(QString::number(view.laidOutPieceCount())));

        // Dragged to the middle, the view shows the middle of the text.
        bar->setValue(bar->maximum() / 2);
        view.repaint();
        const qsizetype middle = view.offsetAt(QPointF(0, 0));
        QVERIFY2(middle > text.size() / 4 && middle < text.size() * 3 / 4, qPrintable(QString::number(middle)));

        QCOMPARE(clipboardAfterCopyingAll(view), text);
        QVERIFY2(view.laidOutPieceCount() < 600, qPrintable(QString::number(view.laidOutPieceCount())));
    }

    // A narrower view breaks its rows again and keeps the same text at the top.
    void keepsItsPlaceWhenItsWidthChanges()
    {
        QString text;
        for (int line = 0; line < 2000; ++line)
            text += u"Line %1: the risotto was creamy and the wine list well chosen.\n"_s.arg(line);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 640, 400));
        view.verticalScrollBar()->setValue(1000);
        view.repaint();
        const qsizetype top = view.offsetAt(QPointF(0, 0));
        QCOMPARE(text.mid(top, 10), u"Line 1000:"_s);
        view.resize(240, 400);
        view.repaint();
        QCOMPARE(text.mid(view.offsetAt(QPointF(0, 0)), 10), u"Line 1000:"_s);
        QVERIFY(view.verticalScrollBar()->maximum() > 2000);
    }

    // The keyboard moves the caret by characters as they show, words, rows and the whole text;
    // with Shift it selects, and what it selected copies exactly.
    void movesTheCaretAndSelectsWithTheKeyboard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("caret");
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers word = Qt::ControlModifier | Qt::ShiftModifier;
        const QString cut = QString(5000, u'x');
        QTest::newRow("a character") << u"creamy"_s << 0 << keys({{Qt::Key_Right, shift}}) << u"c"_s << 1;
        QTest::newRow("a surrogate pair") << u"a\U0001F600b"_s << 1 << keys({{Qt::Key_Right, shift}}) << u"\U0001F600"_s << 3;
        QTest::newRow("a surrogate pair back") << u"\U0001F600\U0001F600"_s << 4 << keys({{Qt::Key_Left, shift}}) << u"\U0001F600"_s << 2;
        QTest::newRow("an emoji with its skin tone") << u"a\U0001F44D\U0001F3FDb"_s << 1 << keys({{Qt::Key_Right, shift}})
                                                     << u"\U0001F44D\U0001F3FD"_s << 5;
        QTest::newRow("accents with their letter") << u"xe\u0301\u0301y"_s << 1 << keys({{Qt::Key_Right, shift}}) << u"e\u0301\u0301"_s << 4;
        QTest::newRow("a carriage return and line break") << u"one\r\ntwo"_s << 3 << keys({{Qt::Key_Right, shift}}) << u"\r\n"_s << 5;
        QTest::newRow("back over a line break") << u"one\ntwo"_s << 4 << keys({{Qt::Key_Left, shift}}) << u"\n"_s << 3;
        QTest::newRow("along a line cut in pieces")
            << cut << 4090 << keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift},
                                    {Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift},
                                    {Qt::Key_Right, shift}, {Qt::Key_Right, shift}})
            << QString(10, u'x') << 4100;
        QTest::newRow("back along a line cut in pieces")
            << cut << 4100 << keys({{Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift},
                                    {Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift},
                                    {Qt::Key_Left, shift}, {Qt::Key_Left, shift}})
            << QString(10, u'x') << 4090;
        QTest::newRow("moves, then a word") << u"one two three"_s << 0
                                           << keys({{Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, Qt::ControlModifier},
                                                    {Qt::Key_Right, word}})
                                           << u"two "_s << 8;
        QTest::newRow("a word back") << u"one two three"_s << 13 << keys({{Qt::Key_Left, word}}) << u"three"_s << 8;
        QTest::newRow("to the end of the row") << u"first line\nsecond line"_s << 2 << keys({{Qt::Key_End, shift}}) << u"rst line"_s << 10;
        QTest::newRow("to the start of the row") << u"first line\nsecond line"_s << 15 << keys({{Qt::Key_Home, shift}}) << u"seco"_s << 11;
        QTest::newRow("down a row") << u"abcdef\nabcdef"_s << 3 << keys({{Qt::Key_Down, shift}}) << u"def\nabc"_s << 10;
        QTest::newRow("up a row") << u"abcdef\r\nabcdef"_s << 11 << keys({{Qt::Key_Up, shift}}) << u"def\r\nabc"_s << 3;
        QTest::newRow("down from the last row") << u"ab\ncd"_s << 3 << keys({{Qt::Key_Down, shift}}) << u"cd"_s << 5;
        QTest::newRow("up from the first row") << u"abc"_s << 2 << keys({{Qt::Key_Up, shift}}) << u"ab"_s << 0;
        QTest::newRow("to the end of the text") << u"a\r\nb\nc"_s << 1 << keys({{Qt::Key_End, word}}) << u"\r\nb\nc"_s << 6;
        QTest::newRow("to the start of the text") << u"a\r\nb\nc"_s << 5 << keys({{Qt::Key_Home, word}}) << u"a\r\nb\n"_s << 0;
        QTest::newRow("nothing past the end") << u"ab"_s << 2 << keys({{Qt::Key_Right, shift}}) << QString() << 2;
        QTest::newRow("a selection shrinks back") << u"abc"_s << 1
                                                 << keys({{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Left, shift}})
                                                 << u"b"_s << 2;
        QTest::newRow("a move ends the selection") << u"abc"_s << 0 << keys({{Qt::Key_Right, shift}, {Qt::Key_Right, none}})
                                                  << QString() << 2;
    }
    void movesTheCaretAndSelectsWithTheKeyboard()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(QTestEventList, keys);
        QFETCH(QString, selected);
        QFETCH(int, caret);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 400, 300));
        view.setSelection(start, start);
        keys.simulate(&view);
        QCOMPARE(view.selectedText(), selected);
        QCOMPARE(caretOf(view), caret);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);
    }

    // Down and Up keep the caret's column across a shorter row; Home and End go to the ends of
    // the row it shows on, also where the view wrapped a line.
    void movesAlongWrappedRows()
    {
        const QString text = u"The risotto was creamy and the wine list well chosen, though the main course took a while. "_s.repeated(20);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 300, 400));
        QAccessibleTextInterface *accessible = QAccessible::queryAccessibleInterface(&view)->textInterface();
        QVERIFY(accessible);
        // Rows one after another: End and Shift+Home select a row without its breaking blank.
        view.setSelection(0, 0);
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::keyClick(&view, Qt::Key_End);
        const int rowEnd = caretOf(view);
        QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier);
        int rowStart = 0;
        int rowStop = 0;
        const QString row = accessible->textAtOffset(rowEnd - 1, QAccessible::LineBoundary, &rowStart, &rowStop);
        QCOMPARE(caretOf(view), rowStart);
        QVERIFY2(rowStart > 0 && rowStop > rowEnd, qPrintable(row));
        QCOMPARE(view.selectedText(), row.trimmed());

        // Over a shorter line to its end, and on to the column the caret came from.
        view.setText(u"abcdefghij\nab\r\nabcdefghij"_s);
        view.setSelection(8, 8);
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(caretOf(view), 13);
        QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(caretOf(view), 23);
        QCOMPARE(view.selectedText(), u"\r\nabcdefgh"_s);
        QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(caretOf(view), 8);
        QCOMPARE(view.selectedText(), u"ij\nab"_s);
    }

    // Page Down and Page Up move the caret a screen and the text with it, in a text of any length.
    void pagesMoveTheCaretAndTheText()
    {
        QString text;
        for (int line = 0; line < 2000; ++line)
            text += u"Line %1: the risotto was creamy.\n"_s.arg(line);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 400, 300));
        view.setSelection(0, 0);
        const QRect start = caretRectOf(view);
        for (int page = 0; page < 5; ++page)
            QTest::keyClick(&view, Qt::Key_PageDown);
        view.repaint();
        const int caret = caretOf(view);
        QVERIFY2(caret > 5 * 8 * 33, qPrintable(QString::number(caret)));
        QCOMPARE(text.at(caret - 1), u'\n');
        // The caret kept its place in the view: the text moved under it.
        QCOMPARE(caretRectOf(view).top(), start.top());
        QCOMPARE(view.offsetAt(QPointF(1, 1)), caret);

        QTest::keyClick(&view, Qt::Key_PageUp, Qt::ShiftModifier);
        view.repaint();
        QVERIFY(caretOf(view) < caret);
        QCOMPARE(view.selectedText(), text.mid(caretOf(view), caret - caretOf(view)));
        QVERIFY(view.viewport()->rect().contains(caretRectOf(view)));

        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        view.repaint();
        QCOMPARE(caretOf(view), text.size());
        QVERIFY(view.viewport()->rect().contains(caretRectOf(view)));
        QVERIFY2(view.laidOutPieceCount() < 200, qPrintable(QString::number(view.laidOutPieceCount())));
    }

    // In a ten-megabyte line, the caret goes to the end, a page back and a word on, laying out
    // only what it passes.
    void movesTheCaretInAHugeText()
    {
        const QString text = u"Risotto, creamy. "_s.repeated(10 * 1024 * 1024 / 17);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 640, 520));
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_PageUp);
        QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        view.repaint();
        const int caret = caretOf(view);
        QVERIFY2(caret > text.size() - 10000 && caret < text.size(), qPrintable(QString::number(caret)));
        QVERIFY2(!view.selectedText().isEmpty() && view.selectedText().size() < 20, qPrintable(view.selectedText()));
        QVERIFY(view.viewport()->rect().contains(caretRectOf(view)));
        QVERIFY2(view.laidOutPieceCount() < 200, qPrintable(QString::number(view.laidOutPieceCount())));
    }

    // With the focus, the view draws its caret, blinking; without, none.
    void drawsABlinkingCaretWithTheFocus()
    {
        const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        const auto restore = qScopeGuard([flashTime] { QGuiApplication::styleHints()->setCursorFlashTime(flashTime); });
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, u"Creamy"_s, 300, 100));
        QApplication::setActiveWindow(&view);
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());
        QTest::keyClick(&view, Qt::Key_End);
        const QRect caret = caretRectOf(view);
        QVERIFY(!caret.isEmpty());
        // A column at the caret's place (its left edge is within a pixel), from its top to its
        // bottom, in the text's colour.
        const auto caretShows = [&] {
            const QImage image = view.viewport()->grab().toImage();
            const QColor ink = view.palette().color(QPalette::Text);
            for (int x = caret.left(); x <= caret.left() + 1; ++x) {
                int inked = 0;
                for (int y = caret.top(); y <= caret.bottom(); ++y)
                    inked += image.pixelColor(x, y) == ink ? 1 : 0;
                if (inked >= caret.height() * 3 / 4)
                    return true;
            }
            return false;
        };
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        QTest::keyClick(&view, Qt::Key_End);
        QVERIFY(caretShows());
        QGuiApplication::styleHints()->setCursorFlashTime(200);
        QTest::keyClick(&view, Qt::Key_End);
        QTRY_VERIFY(!caretShows());
        QTRY_VERIFY(caretShows());

        // A steady caret again: none shows without the focus, whatever the phase of a blink.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        QTest::keyClick(&view, Qt::Key_End);
        QVERIFY(caretShows());
        view.clearFocus();
        QTRY_VERIFY(!view.hasFocus());
        QVERIFY(!caretShows());
    }
};

P_TEST_MAIN(TestTextView)
#include "test_text_view.moc"
