/*
 * Tests what PTextView offers assistive technology through QAccessibleTextInterface. It covers
 * reading and setting the text, the selection and the caret, and the text found at, before and
 * after an offset for each boundary kind, including items too long to come back whole. It also
 * covers rows read in the order they show, and bringing far offsets into sight in a large text
 * without laying it all out. Each test shows a view with PTextViewTest::showText and reaches its
 * text interface through textOf. The change test swaps in recordEvent as the update handler and
 * reads back what it gathered in the shared toldEvents list.
 */
#include "platform/widgets/text_view.h"
#include "tests/platform/widgets/text_view_test_support.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the view told assistive technology, in order.
struct Told
{
    // Every event kind is recorded; fields the event kind does not carry keep their -1 or empty
    // defaults.
    QAccessible::Event type = QAccessible::InvalidEvent;
    int cursor = -1;
    int selectionStart = -1;
    int selectionEnd = -1;
    QString removed;
    QString inserted;
};

// A function-local static, because recordEvent is a plain function pointer with no context to
// carry the list. It lives for the whole run, so each step clears it first.
std::vector<Told> &toldEvents()
{
    static std::vector<Told> events;
    return events;
}

// Matches QAccessible::UpdateHandler. The base event gives only the type, so the cast to the
// concrete event class is chosen by that type.
void recordEvent(QAccessibleEvent *event)
{
    Told told;
    told.type = event->type();
    if (event->type() == QAccessible::TextCaretMoved)
        told.cursor = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
    // A selection event carries the caret as well as the range, so both are kept.
    if (event->type() == QAccessible::TextSelectionChanged) {
        told.cursor = static_cast<QAccessibleTextSelectionEvent *>(event)->cursorPosition();
        told.selectionStart = static_cast<QAccessibleTextSelectionEvent *>(event)->selectionStart();
        told.selectionEnd = static_cast<QAccessibleTextSelectionEvent *>(event)->selectionEnd();
    }
    // A text update carries the removed and inserted strings, which the test compares against the
    // old and new text.
    if (event->type() == QAccessible::TextUpdated) {
        told.removed = static_cast<QAccessibleTextUpdateEvent *>(event)->textRemoved();
        told.inserted = static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
    }
    toldEvents().push_back(told);
}

} // namespace

// What screen readers get of the text view: its text, the caret and the selection, the text by
// characters, words, sentences, rows and paragraphs, where each character is, and word of every
// change, as from Qt's own text views.
class TestTextViewAccessible : public QObject
{
    Q_OBJECT

    static QAccessibleTextInterface *textOf(PTextView &view)
    {
        // Null when no interface exists for the widget; every caller checks the result with
        // QVERIFY.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
        return accessible ? accessible->textInterface() : nullptr;
    }

private Q_SLOTS:
    void readsTheTextTheSelectionAndTheCaret()
    {
        // The emoji outside the BMP takes two UTF-16 units, so the sizes compared below count
        // units, not characters as they show.
        const QString text = u"Creamy risotto. Slow service!\nWe'll be back \U0001F600."_s;
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 400, 300));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
        QVERIFY(accessible);
        // Read-only yet selectable and focusable: EditableText with readOnly set, not static text.
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(accessible->state().multiLine);
        QVERIFY(accessible->state().selectableText);
        QVERIFY(accessible->state().focusable);
        QCOMPARE(accessible->text(QAccessible::Value), text);
        QAccessibleTextInterface *read = accessible->textInterface();
        QVERIFY(read);
        QCOMPARE(read->characterCount(), text.size());
        QCOMPARE(read->text(0, read->characterCount()), text);
        // Ranges are half-open: "Creamy " takes 0..6, so "risotto" is 7 to 14, seven units.
        QCOMPARE(read->text(7, 14), u"risotto"_s);
        QCOMPARE(read->selectionCount(), 0);
        QCOMPARE(read->cursorPosition(), 0);

        // The view's selection, as it reads.
        view.setSelection(14, 7);
        int start = -1;
        int end = -1;
        // setSelection(14, 7) selects backwards. The interface still reports the range as 7 to 14,
        // with the caret at 7 where the selection ended.
        QCOMPARE(read->selectionCount(), 1);
        read->selection(0, &start, &end);
        QCOMPARE(start, 7);
        QCOMPARE(end, 14);
        QCOMPARE(read->cursorPosition(), 7);

        // And the other way: a selection or a caret set from outside is the view's.
        read->setSelection(0, 16, 20);
        // "Creamy risotto. " is 16 units, so 16 to 20 is "Slow"; the caret goes to the range's
        // end, 20.
        QCOMPARE(view.selectedText(), u"Slow"_s);
        QCOMPARE(read->cursorPosition(), 20);
        // The view holds one selection, so adding 0 to 6 replaces "Slow" and selectionCount stays
        // 1.
        read->addSelection(0, 6);
        QCOMPARE(view.selectedText(), u"Creamy"_s);
        read->removeSelection(0);
        QCOMPARE(read->selectionCount(), 0);
        // Removing the selection leaves the caret where it stood, at 6.
        QCOMPARE(read->cursorPosition(), 6);
        // Offset 30 is the "W" after the line break at 29; a caret set from outside collapses the
        // view's selection there.
        read->setCursorPosition(30);
        QCOMPARE(view.selectionStart(), 30);
        QCOMPARE(view.selectionEnd(), 30);

        // A growing view stands for a label: static text named by its text, read the same way.
        PTextView passage;
        // Growing and not selectable: the role turns to StaticText, the name is the text, and the
        // text interface still reads ranges.
        passage.setGrowing(true);
        passage.setSelectable(false);
        passage.setText(u"A short comment."_s);
        QAccessibleInterface *label = QAccessible::queryAccessibleInterface(&passage);
        QVERIFY(label);
        QCOMPARE(label->role(), QAccessible::StaticText);
        QCOMPARE(label->text(QAccessible::Name), u"A short comment."_s);
        QVERIFY(!label->state().selectableText);
        QVERIFY(label->textInterface());
        QCOMPARE(label->textInterface()->text(2, 7), u"short"_s);
    }

    // The text around an offset, by characters (as they show), words, sentences, rows and
    // paragraphs: at it, before it and after it.
    void findsTheTextAroundAnOffset_data()
    {
        // The boundary is stored as an int and cast back to QAccessible::TextBoundaryType in the
        // test.
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // "Creamy risotto. Slow service!\r\nWe'll be back 😀\u0301.\n"
        QTest::newRow("a character") << int(QAccessible::CharBoundary) << 1 << u"r"_s << u"C"_s << u"e"_s;
        // The second line starts at 31, so the emoji takes 45 and 46 and the accent 47. The three
        // units are one character, between the space at 44 and the "." at 48.
        QTest::newRow("an emoji with its accent") << int(QAccessible::CharBoundary) << 45 << u"\U0001F600\u0301"_s << u" "_s << u"."_s;
        // The "\r\n" at 29 and 30 is one character, between "!" at 28 and "W" at 31.
        QTest::newRow("a carriage return and line break") << int(QAccessible::CharBoundary) << 29 << u"\r\n"_s << u"!"_s << u"W"_s;
        // The spaces and punctuation between words are items of their own, so before "risotto"
        // comes " " and after it comes ". ".
        QTest::newRow("a word") << int(QAccessible::WordBoundary) << 9 << u"risotto"_s << u" "_s << u". "_s;
        // An empty expected string means nothing is there; check then skips the range test.
        QTest::newRow("the first word") << int(QAccessible::WordBoundary) << 0 << u"Creamy"_s << QString() << u" "_s;
        // A sentence keeps its trailing space, and the second sentence keeps the line break.
        QTest::newRow("a sentence") << int(QAccessible::SentenceBoundary) << 3 << u"Creamy risotto. "_s << QString()
                                    << u"Slow service!\r\n"_s;
        // At 640 px neither line wraps, so rows follow the line breaks and each row includes its
        // break.
        QTest::newRow("a row") << int(QAccessible::LineBoundary) << 20 << u"Creamy risotto. Slow service!\r\n"_s << QString()
                               << u"We'll be back \U0001F600\u0301.\n"_s;
        // Offset 49 is the final "\n", which belongs to the second row; nothing follows it.
        QTest::newRow("the row of a line break") << int(QAccessible::LineBoundary) << 49 << u"We'll be back \U0001F600\u0301.\n"_s
                                                 << u"Creamy risotto. Slow service!\r\n"_s << QString();
        // Offset -1 stands for the end of the text: nothing is at it, and the last row is before
        // it.
        QTest::newRow("the end") << int(QAccessible::LineBoundary) << -1 << QString() << u"We'll be back \U0001F600\u0301.\n"_s
                                 << QString();
        QTest::newRow("a paragraph") << int(QAccessible::ParagraphBoundary) << 33 << u"We'll be back \U0001F600\u0301.\n"_s
                                     << u"Creamy risotto. Slow service!\r\n"_s << QString();
        // NoBoundary gives the whole text from any offset, with nothing before or after.
        QTest::newRow("the whole") << int(QAccessible::NoBoundary) << 5
                                   << u"Creamy risotto. Slow service!\r\nWe'll be back \U0001F600\u0301.\n"_s << QString() << QString();
    }
    void findsTheTextAroundAnOffset()
    {
        QFETCH(int, boundary);
        QFETCH(int, offset);
        QFETCH(QString, at);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QString text = u"Creamy risotto. Slow service!\r\nWe'll be back \U0001F600\u0301.\n"_s;
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 640, 300));
        QAccessibleTextInterface *read = textOf(view);
        QVERIFY(read);
        const auto type = QAccessible::TextBoundaryType(boundary);
        // Returns an empty string when the found text matches. Otherwise the string says what
        // differs: the text, or a range whose length or re-read text does not match.
        const auto check = [&](const QString &found, int start, int end, const QString &expected) {
            if (found != expected)
                return QStringLiteral("found \"%1\", not \"%2\"").arg(found, expected);
            if (expected.isEmpty())
                return QString();
            if (end - start != expected.size() || read->text(start, end) != expected)
                return QStringLiteral("%1 to %2").arg(start).arg(end);
            return QString();
        };
        int start = -1;
        int end = -1;
        // The same start and end are overwritten by each of the three calls before being checked.
        QString found = read->textAtOffset(offset, type, &start, &end);
        QString fault = check(found, start, end, at);
        QVERIFY2(fault.isEmpty(), qPrintable(u"at: "_s + fault));
        found = read->textBeforeOffset(offset, type, &start, &end);
        fault = check(found, start, end, before);
        QVERIFY2(fault.isEmpty(), qPrintable(u"before: "_s + fault));
        found = read->textAfterOffset(offset, type, &start, &end);
        fault = check(found, start, end, after);
        QVERIFY2(fault.isEmpty(), qPrintable(u"after: "_s + fault));
    }

    // A word, a sentence or a character longer than the stretch searched around an offset comes
    // in parts: read on from the start or back from the end, part after part, the items give the
    // text exactly (no pair of surrogates split), and any offset in a part gives that part.
    void longItemsComeInParts_data()
    {
        QTest::addColumn<int>("boundary");
        QTest::addColumn<QString>("text");
        // The first word is 5000 units and the first sentence longer still, past the stretch
        // searched around an offset, so both must come in parts.
        const QString words = QString(5000, u'x') + u" end. "_s + u"word "_s.repeated(2000) + u"done."_s;
        QTest::newRow("words") << int(QAccessible::WordBoundary) << words;
        QTest::newRow("sentences") << int(QAccessible::SentenceBoundary) << words;
        // A letter with a hundred marks, each a surrogate pair: one character as it shows.
        QTest::newRow("characters") << int(QAccessible::CharBoundary) << u"a"_s + u"\U0001D167"_s.repeated(100) + u" b"_s;
    }
    void longItemsComeInParts()
    {
        QFETCH(int, boundary);
        QFETCH(QString, text);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 640, 300));
        QAccessibleTextInterface *read = textOf(view);
        QVERIFY(read);
        const auto type = QAccessible::TextBoundaryType(boundary);
        // One answer of a finder: its text and range, -1 until a finder sets them.
        struct Item
        {
            QString text;
            int start = -1;
            int end = -1;
        };
        using Find = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *, int *) const;
        const auto find = [&](Find how, int offset) {
            Item item;
            item.text = (read->*how)(offset, type, &item.start, &item.end);
            return item;
        };
        // Whole, not split in a pair of surrogates, and the same from its middle and its last character.
        const auto fault = [&](const Item &item) {
            // An item must be non-empty and equal to the text's slice at its range.
            if (item.end <= item.start || item.text != text.mid(item.start, item.end - item.start))
                return QStringLiteral("%1 to %2: \"%3\"").arg(item.start).arg(item.end).arg(item.text.left(20));
            // A part starting or ending on a low surrogate would split a pair; an end at
            // text.size() is allowed.
            if (text[item.start].isLowSurrogate() || (item.end < text.size() && text[item.end].isLowSurrogate()))
                return QStringLiteral("%1 to %2 splits a pair").arg(item.start).arg(item.end);
            // Asking again from the middle and from the last unit must give the same range, so a
            // part's bounds do not depend on where inside it one asks.
            for (const int inside : {(item.start + item.end) / 2, item.end - 1}) {
                const Item again = find(&QAccessibleTextInterface::textAtOffset, inside);
                if (again.start != item.start || again.end != item.end)
                    return QStringLiteral("%1 to %2 at %3: %4 to %5")
                        .arg(item.start).arg(item.end).arg(inside).arg(again.start).arg(again.end);
            }
            return QString();
        };

        QString joined;
        int parts = 0;
        // Forward walk: after item.start gives the next item, and start below 0 ends the walk.
        for (Item item = find(&QAccessibleTextInterface::textAtOffset, 0); item.start >= 0;
             item = find(&QAccessibleTextInterface::textAfterOffset, item.start)) {
            // The items tile the text with no gap or overlap: each starts where the joined text
            // ends.
            QCOMPARE(item.start, joined.size());
            const QString wrong = fault(item);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            // Asking after the item's last unit must land at item.end, or give -1 at the end of
            // the text.
            const Item next = find(&QAccessibleTextInterface::textAfterOffset, item.end - 1);
            QCOMPARE(next.start, item.end < text.size() ? item.end : -1);
            joined += item.text;
            ++parts;
        }
        QCOMPARE(joined, text);

        joined.clear();
        int partsBack = 0;
        // Backward walk: from the last unit, then before each item's start.
        for (Item item = find(&QAccessibleTextInterface::textAtOffset, int(text.size()) - 1); item.start >= 0;
             item = find(&QAccessibleTextInterface::textBeforeOffset, item.start)) {
            // Each item must end where the text already prepended begins.
            QCOMPARE(item.end, text.size() - joined.size());
            const QString wrong = fault(item);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            joined.prepend(item.text);
            ++partsBack;
        }
        QCOMPARE(joined, text);
        // Both walks must give the same number of parts.
        QCOMPARE(partsBack, parts);
    }

    // Read row after row, as a screen reader reads on, the rows give the text exactly, in the
    // order and at the places they show.
    void rowsGiveTheTextAsItShows()
    {
        // Three long lines in a 250 px view wrap into many rows. The markup tail has no spaces and
        // must come back as the same characters.
        const QString text = u"The risotto was creamy and the wine list well chosen, though the main course took a while.\n"_s.repeated(3)
                             + u"<table><tr><td>"_s.repeated(40);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 250, 600));
        QAccessibleTextInterface *read = textOf(view);
        QVERIFY(read);
        QString joined;
        int rows = 0;
        int start = 0;
        int end = 0;
        int lastTop = -1;
        QString row = read->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
        while (start >= 0) {
            QCOMPARE(start, joined.size());
            joined += row;
            ++rows;
            const QRect first = read->characterRect(start);
            // Each row's first character lies below the one before, so rows come in the order they
            // show.
            QVERIFY2(first.top() > lastTop, qPrintable(QString::number(rows)));
            lastTop = first.top();
            // A point one pixel into the row's first character maps back to the row's start.
            QCOMPARE(read->offsetAtPoint(QPoint(first.left() + 1, first.center().y())), start);
            // The row's last unit gives the same row, so the whole span belongs to it.
            QCOMPARE(read->textAtOffset(end - 1, QAccessible::LineBoundary, &start, &end), row);
            // Past the last row, start comes back negative and ends the loop.
            row = read->textAfterOffset(end - 1, QAccessible::LineBoundary, &start, &end);
        }
        QCOMPARE(joined, text);
        QVERIFY2(rows > 10, qPrintable(QString::number(rows)));
        // A point left of the viewport lies over no character: -1.
        QCOMPARE(read->offsetAtPoint(view.viewport()->mapToGlobal(QPoint(-5, 5))), -1);
    }

    // Moved from outside, the caret and a substring come into sight; in ten megabytes, the
    // answers come from the rows asked, with nothing else laid out.
    void bringsWhatIsAskedIntoSight()
    {
        // Integer division gives 616,809 copies of the 17-unit sentence, 10,485,753 units in all.
        const QString text = u"Risotto, creamy. "_s.repeated(10 * 1024 * 1024 / 17);
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, text, 640, 520));
        QAccessibleTextInterface *read = textOf(view);
        QVERIFY(read);
        // characterRect and offsetAtPoint work in global coordinates, so the viewport is mapped to
        // global too.
        const QRect surface(view.viewport()->mapToGlobal(QPoint(0, 0)), view.viewport()->size());
        const int middle = int(text.size() / 2) + 3;
        read->setCursorPosition(middle);
        view.repaint();
        // After the repaint the caret's character lies inside the viewport, so setting the caret
        // from outside scrolled to it.
        QVERIFY(surface.contains(read->characterRect(middle)));
        QCOMPARE(read->offsetAtPoint(read->characterRect(middle).topLeft() + QPoint(1, 1)), middle);

        // An offset near the end, far from the caret, for scrollToSubstring to bring into sight.
        const int late = int(text.size()) - 1000;
        read->scrollToSubstring(late, late + 7);
        view.repaint();
        QVERIFY(surface.contains(read->characterRect(late)));
        QVERIFY(surface.contains(read->characterRect(late + 7)));

        int start = -1;
        int end = -1;
        const QString word = read->textAtOffset(late + 2, QAccessible::WordBoundary, &start, &end);
        QVERIFY(start <= late + 2 && end > late + 2);
        QCOMPARE(word, text.mid(start, end - start));
        // Every word of the repeated sentence is one of these two.
        QVERIFY2(word == u"Risotto"_s || word == u"creamy"_s, qPrintable(word));
        const QString sentence = read->textAtOffset(late + 2, QAccessible::SentenceBoundary, &start, &end);
        QVERIFY(start <= late + 2 && end > late + 2);
        QCOMPARE(sentence, text.mid(start, end - start));
        QCOMPARE(sentence, u"Risotto, creamy. "_s);
        QVERIFY(!read->textAtOffset(late + 2, QAccessible::LineBoundary, &start, &end).isEmpty());
        QVERIFY(start <= late + 2 && end > late + 2);
        // A character far above the scrolled-to places still gives a rectangle.
        QVERIFY(!read->characterRect(10).isEmpty());
        // Over 600,000 sentences, yet fewer than 600 pieces are laid out: only the rows asked for.
        QVERIFY2(view.laidOutPieceCount() < 600, qPrintable(QString::number(view.laidOutPieceCount())));
    }

    // The view tells of every move of the caret, every change of the selection and a new text.
    void tellsOfEveryChange()
    {
        // "\r\n" takes 3 and 4, so "two" starts at 5 and the text is 8 units.
        PTextView view;
        QVERIFY(PTextViewTest::showText(view, u"one\r\ntwo"_s, 300, 200));
        // Accessibility on, as when a screen reader runs (Qt's own tests switch it on so), and
        // what the view tells recorded instead of sent.
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        // The previous handler is kept, to be put back when the test ends.
        const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(recordEvent);
        platform->setActive(true);
        // Runs on every exit, including an early return from a failed check, so accessibility is
        // off again and the earlier handler is back.
        const auto restore = qScopeGuard([platform, before] {
            platform->setActive(false);
            QAccessible::installUpdateHandler(before);
        });
        QVERIFY(QAccessible::isActive());
        // The recorded events of one kind, in the order they came.
        const auto told = [](QAccessible::Event type) {
            std::vector<Told> found;
            for (const Told &event : toldEvents())
                if (event.type == type)
                    found.push_back(event);
            return found;
        };
        toldEvents().clear();
        // Right moves the caret from 0 to 1 without selecting: one caret event and no selection
        // event.
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(told(QAccessible::TextCaretMoved).size(), size_t(1));
        QCOMPARE(told(QAccessible::TextCaretMoved).back().cursor, 1);
        QVERIFY(told(QAccessible::TextSelectionChanged).empty());

        toldEvents().clear();
        // Shift+End selects to 3, then Shift+Right crosses "\r\n" as one character to 5. Each key
        // gives one caret event and one selection event.
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(told(QAccessible::TextCaretMoved).size(), size_t(2));
        QCOMPARE(told(QAccessible::TextCaretMoved).back().cursor, 5);
        QCOMPARE(told(QAccessible::TextSelectionChanged).size(), size_t(2));
        QCOMPARE(told(QAccessible::TextSelectionChanged).back().selectionStart, 1);
        QCOMPARE(told(QAccessible::TextSelectionChanged).back().selectionEnd, 5);

        // Selecting backwards: the caret at the selection's start.
        toldEvents().clear();
        // From the anchor at 1 to the start: one selection 0 to 1, with the caret at 0.
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(told(QAccessible::TextSelectionChanged).size(), size_t(1));
        QCOMPARE(told(QAccessible::TextSelectionChanged).back().selectionStart, 0);
        QCOMPARE(told(QAccessible::TextSelectionChanged).back().selectionEnd, 1);
        QCOMPARE(told(QAccessible::TextSelectionChanged).back().cursor, 0);

        // With the mouse, and when the selection ends.
        toldEvents().clear();
        // The rectangle is global, so its point is mapped into the viewport for the click; the
        // click collapses the selection to 2..2.
        const QRect third = textOf(view)->characterRect(2);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.viewport()->mapFromGlobal(third.topLeft() + QPoint(1, 2)));
        QCOMPARE(told(QAccessible::TextCaretMoved).size(), size_t(1));
        QCOMPARE(told(QAccessible::TextCaretMoved).back().cursor, 2);
        QCOMPARE(told(QAccessible::TextSelectionChanged).size(), size_t(1));
        QCOMPARE(told(QAccessible::TextSelectionChanged).back().selectionStart, 2);
        QCOMPARE(told(QAccessible::TextSelectionChanged).back().selectionEnd, 2);

        toldEvents().clear();
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(told(QAccessible::TextSelectionChanged).size(), size_t(1));
        // Ctrl+A selects everything, to 8, the text's size.
        QCOMPARE(told(QAccessible::TextSelectionChanged).back().selectionEnd, 8);

        toldEvents().clear();
        // A new text gives one update naming the old and new text, and the caret goes back to 0.
        view.setText(u"three"_s);
        QCOMPARE(told(QAccessible::TextUpdated).size(), size_t(1));
        QCOMPARE(told(QAccessible::TextUpdated).back().removed, u"one\r\ntwo"_s);
        QCOMPARE(told(QAccessible::TextUpdated).back().inserted, u"three"_s);
        QCOMPARE(told(QAccessible::TextCaretMoved).size(), size_t(1));
        QCOMPARE(told(QAccessible::TextCaretMoved).back().cursor, 0);
    }
};

P_TEST_MAIN(TestTextViewAccessible)
#include "test_text_view_accessible.moc"
