// Benchmark of the full-text view ("Show full text"). Prints one JSON line per figure (name, median,
// p95, unit, and extra fields where they tell more), for each text:
//   fullText.<text>.open       from the dialog's construction to its first paint, the text in memory;
//                              goal: within the feed's 100 ms, with peakMiB (the process's peak
//                              resident memory while it opens) and laidOutPieces beside it
//   fullText.<text>.copy       select all (Ctrl+A) and copy (Ctrl+C) in the view, to the repaint;
//                              goal: well under a second, with exact (the clipboard holds the text
//                              exactly) and peakMiB
//   fullText.<text>.key        one keystroke that moves the caret (to the end, a page up, rows and
//                              words with and without Shift, to the start), to the repaint; goal:
//                              like a keystroke in a short text (a few milliseconds), whatever the
//                              text's length, with maxMs and peakMiB
//   fullText.<text>.reader     what a screen reader asks after each of those keystrokes: the caret,
//                              the row, word and character at it and the character's rectangle;
//                              goal: well under a millisecond, whatever the text's length
//   fullText.<text>.close      closing the dialog, to its deletion, with residentAfterMiB (resident
//                              memory once it is gone and the clipboard is cleared) beside
//                              residentBeforeMiB (before it opened)
// The texts: lineBreaks1MB and lineBreaks10MB (1 and 10 MiB of "\n"), table150KB (150 KiB of
// "<table><tr><td>" without a space) and words1MB (1 MiB of words).
// Run it on an optimised build (./scripts/bench full_text).
//
//   bench_full_text [--runs N] [--texts name,name]

#include "app/ui/design/design.h"
#include "app/ui/widgets/full_text_dialog.h"

#include "bench/support/bench_memory.h"
#include "bench/support/bench_options.h"
#include "bench/support/bench_stats.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <malloc.h>

namespace {

using PBench::peakMemoryMiB;
using PBench::print;
using PBench::resetPeakMemory;
using PBench::residentMiB;
using PBench::statsOf;

// Every event posted so far handled, deferred deletions included.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

struct Text
{
    QString name;
    std::function<QString()> make;
};

struct Keystroke
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// An owner reading through the text with the keyboard.
const QList<Keystroke> keystrokes{
    {Qt::Key_End, Qt::ControlModifier},  {Qt::Key_PageUp, {}},
    {Qt::Key_PageUp, {}},                {Qt::Key_Up, {}},
    {Qt::Key_Down, Qt::ShiftModifier},   {Qt::Key_Down, Qt::ShiftModifier},
    {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
    {Qt::Key_Left, {}},                  {Qt::Key_End, {}},
    {Qt::Key_PageDown, Qt::ShiftModifier}, {Qt::Key_Home, Qt::ControlModifier},
    {Qt::Key_Down, {}},                  {Qt::Key_Right, {}},
};

// What a screen reader asks when the caret has moved; false when the view has no text interface.
bool askAsAScreenReader(QWidget *view)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
    QAccessibleTextInterface *text = accessible ? accessible->textInterface() : nullptr;
    if (!text)
        return false;
    const int caret = text->cursorPosition();
    int start = 0;
    int end = 0;
    text->textAtOffset(caret, QAccessible::LineBoundary, &start, &end);
    text->textAtOffset(caret, QAccessible::WordBoundary, &start, &end);
    text->textAtOffset(caret, QAccessible::CharBoundary, &start, &end);
    text->characterRect(caret);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    PBench::Options options(QStringLiteral("Opens, copies and closes the full-text view of long texts."));
    options.parser().addOption({QStringLiteral("texts"), QStringLiteral("Texts to open, by name."), QStringLiteral("names")});
    options.process(app);
    // Runs per text.
    const int runs = options.runs(5);
    const QStringList wanted = options.parser().value(QStringLiteral("texts")).split(u',', Qt::SkipEmptyParts);

    PDesign design;
    design.initialize(std::make_shared<ParlivoLogger>(false));
    design.apply(false);

    const qsizetype mebibyte = 1024 * 1024;
    const QList<Text> texts{
        {QStringLiteral("lineBreaks1MB"), [&] { return QString(mebibyte, u'\n'); }},
        {QStringLiteral("lineBreaks10MB"), [&] { return QString(10 * mebibyte, u'\n'); }},
        {QStringLiteral("table150KB"), [] { return QStringLiteral("<table><tr><td>").repeated(150 * 1024 / 15); }},
        {QStringLiteral("words1MB"),
         [&] {
             const QString words = QStringLiteral("The risotto was creamy, the service slow. ");
             return words.repeated(mebibyte / words.size());
         }},
    };

    for (const Text &entry : texts) {
        if (!wanted.isEmpty() && !wanted.contains(entry.name))
            continue;
        QList<double> open, copy, close, openPeak, copyPeak, before, after, keys, keysPeak, reader;
        QList<double> laidOut;
        bool exact = true;
        for (int run = 0; run < runs; ++run) {
            QString text = entry.make();
            QGuiApplication::clipboard()->clear();
            settle();
            malloc_trim(0);
            before.append(residentMiB());

            resetPeakMemory();
            QElapsedTimer clock;
            clock.start();
            auto *dialog = new PFullTextDialog(QStringLiteral("Comment"), text);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->resize(640, 520);
            dialog->open();
            if (!QTest::qWaitForWindowExposed(dialog))
                return 1;
            QWidget *view = dialog->findChild<QWidget *>(QStringLiteral("fullTextView"));
            view->repaint();
            open.append(clock.nsecsElapsed() / 1e6);
            openPeak.append(peakMemoryMiB());
            laidOut.append(view->property("laidOutPieceCount").isValid() ? view->property("laidOutPieceCount").toDouble() : -1);

            resetPeakMemory();
            clock.restart();
            view->setFocus();
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
            view->repaint();
            copy.append(clock.nsecsElapsed() / 1e6);
            copyPeak.append(peakMemoryMiB());
            exact = exact && QGuiApplication::clipboard()->text() == text;

            resetPeakMemory();
            for (const Keystroke &keystroke : keystrokes) {
                clock.restart();
                QTest::keyClick(view, keystroke.key, keystroke.modifiers);
                view->repaint();
                keys.append(clock.nsecsElapsed() / 1e6);
                clock.restart();
                if (askAsAScreenReader(view))
                    reader.append(clock.nsecsElapsed() / 1e6);
            }
            keysPeak.append(peakMemoryMiB());

            clock.restart();
            dialog->close();
            settle();
            close.append(clock.nsecsElapsed() / 1e6);
            QGuiApplication::clipboard()->clear();
            settle();
            after.append(residentMiB());
        }
        const QString prefix = QStringLiteral("fullText.") + entry.name;
        print(prefix + QStringLiteral(".open"), statsOf(open), QStringLiteral("ms"),
              {{QStringLiteral("maxMs"), statsOf(open).max},
               {QStringLiteral("peakMiB"), statsOf(openPeak).max},
               {QStringLiteral("laidOutPieces"), statsOf(laidOut).max}});
        print(prefix + QStringLiteral(".copy"), statsOf(copy), QStringLiteral("ms"),
              {{QStringLiteral("maxMs"), statsOf(copy).max},
               {QStringLiteral("exact"), exact},
               {QStringLiteral("peakMiB"), statsOf(copyPeak).max}});
        print(prefix + QStringLiteral(".key"), statsOf(keys), QStringLiteral("ms"),
              {{QStringLiteral("maxMs"), statsOf(keys).max}, {QStringLiteral("peakMiB"), statsOf(keysPeak).max}});
        if (!reader.isEmpty())
            print(prefix + QStringLiteral(".reader"), statsOf(reader), QStringLiteral("ms"), {{QStringLiteral("maxMs"), statsOf(reader).max}});
        print(prefix + QStringLiteral(".close"), statsOf(close), QStringLiteral("ms"),
              {{QStringLiteral("residentBeforeMiB"), statsOf(before).median},
               {QStringLiteral("residentAfterMiB"), statsOf(after).median},
               {QStringLiteral("residentAfterMaxMiB"), statsOf(after).max}});
    }
    return 0;
}
