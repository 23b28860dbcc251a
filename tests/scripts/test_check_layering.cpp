/*
 * Runs scripts/check-layering under the build's Python on small source trees, and checks its exit
 * status and what it prints. goodTree is a tree that passes against the three-feature table. Each
 * test alters one file or the table, run writes the tree into a temporary folder and starts the
 * script, and problems counts the violation lines, so that one change is shown to draw exactly one
 * complaint. As these tests expect it, status 0 means the tree passes, 1 that includes or feature
 * rows break the rules, and 2 that the table itself cannot be used.
 */
#include "support/build_paths.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using Tree = QMap<QString, QString>; // path from the checkout's root -> contents

// A layering table of three features: the root over everything, orders over menu; four shared
// layers in their order, the locale machinery counting with the lowest.
const QString table = uR"(# a small table
feature app: *
feature menu:
feature orders: menu
shared app/providers app/data app/utils app/ui platform
layers app/utils app/data app/providers app/ui
layer app/utils: app/ui/locale
isolated platform
screen app/features/*/ui app/ui
not-screen app/ui/locale
screen app/ui/locale/general_strings.h
no-screen app/features/*/domain app/features/*/data
)"_s;

QString including(const QStringList &paths)
{
    QString text = u"#pragma once\n"_s;
    for (const QString &path : paths)
        text += u"#include \"%1\"\n"_s.arg(path);
    return text;
}

// A tree that follows the table: orders reads the menu, the root shows both, domain code uses the
// locale machinery, each shared layer includes only those below it (data the locale machinery too),
// platform stays below, and tests name their headers as the table's header asks.
Tree goodTree()
{
    // Several includes here, such as order.h, name headers the tree does not hold, and the tree
    // still passes. The check judges include names against the table, not whether the files exist.
    return {
        {u"app/layering.txt"_s, table},
        {u"app/main.cpp"_s, including({u"app/features/app/ui/root.h"_s})},
        {u"app/features/app/ui/root.h"_s,
         including({u"app/features/orders/ui/orders_page.h"_s, u"app/features/menu/ui/menu_page.h"_s})},
        {u"app/features/menu/domain/dish.h"_s, including({u"app/providers/core.h"_s, u"app/ui/locale/locale.h"_s})},
        {u"app/features/menu/ui/menu_page.h"_s, including({u"app/features/menu/domain/dish.h"_s, u"app/ui/widgets/card.h"_s})},
        {u"app/features/orders/domain/order.cpp"_s,
         including({u"app/features/menu/domain/dish.h"_s, u"platform/state/state.h"_s, u"QString"_s})},
        {u"app/features/orders/ui/orders_page.h"_s, including({u"app/features/orders/domain/order.h"_s})},
        {u"app/providers/core.h"_s, including({u"platform/state/state.h"_s, u"app/data/menu_repository.h"_s})},
        {u"app/data/menu_repository.h"_s, including({u"app/utils/json.h"_s, u"app/ui/locale/locale.h"_s})},
        {u"app/utils/json.h"_s, including({u"QJsonObject"_s})},
        {u"app/ui/locale/locale.h"_s, including({})},
        {u"app/ui/locale/general_strings.h"_s, including({})},
        {u"app/ui/widgets/card.h"_s, including({u"app/ui/locale/general_strings.h"_s, u"app/providers/core.h"_s})},
        {u"platform/state/state.h"_s, including({})},
        {u"tests/app/menu/test_dish.cpp"_s,
         u"#include \"app/features/menu/domain/dish.h\"\n#include \"menu_fixture.h\"\n#include <QTest>\n"
         u"#include \"test_dish.moc\"\n"_s},
        {u"tests/app/menu/menu_fixture.h"_s, including({u"tests/support/helpers.h"_s})},
        // Not a source file: never read.
        {u"app/features/menu/notes.txt"_s, u"#include \"app/features/orders/domain/order.h\"\n"_s},
    };
}

// exitCode stays -1 when run could not write the tree or the script did not finish; no real exit
// status can be negative.
struct Outcome
{
    int exitCode = -1;
    QString output;
};

} // namespace

// scripts/check-layering against small trees: what it lets pass, what it refuses and how it says so.
class TestCheckLayering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The Python interpreter comes from the build's cache, so the script runs under the same
        // interpreter as the build. A failure in initTestCase stops every test, which keeps a
        // missing interpreter or script from showing up as rule failures.
        m_python = PBuildPaths::cacheValue("PARLIVO_PYTHON:INTERNAL");
        m_script = PBuildPaths::sourceDirectory() + u"/scripts/check-layering"_s;
        QVERIFY2(QFileInfo(m_python).isExecutable(), qPrintable(m_python));
        QVERIFY2(QFileInfo::exists(m_script), qPrintable(m_script));
    }

    void aTreeThatFollowsTheTablePasses()
    {
        // The summary line names the table that the tree follows.
        const Outcome outcome = run(goodTree());
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.output.contains(u"follows app/layering.txt"_s), qPrintable(outcome.output));
    }

    // Two features that include each other: declared, the rows form a cycle; not declared, the
    // include is refused. Either way the run fails and names the place.
    void aCycleBetweenFeaturesFails()
    {
        Tree tree = goodTree();
        tree[u"app/features/menu/domain/dish.cpp"_s] = including({u"app/features/orders/domain/order.h"_s});
        Outcome outcome = run(tree);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.output.contains(u"app/features/menu/domain/dish.cpp:2: includes app/features/orders/domain/order.h: "
                                         u"menu may not depend on orders"_s),
                 qPrintable(outcome.output));

        // Once menu declares orders, the rows themselves loop. Only the cycle is reported, as the
        // count of one shows, and the same include is no longer a separate problem.
        tree[u"app/layering.txt"_s] = QString(table).replace(u"feature menu:"_s, u"feature menu: orders"_s);
        outcome = run(tree);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.output.contains(u"the declared dependencies form a cycle: menu -> orders -> menu"_s),
                 qPrintable(outcome.output));
        QCOMPARE(problems(outcome), 1);

        // Through the root: a feature that lists the composition root closes a loop with it.
        tree = goodTree();
        // The root's row lists everything with "*", so a feature that lists app closes a loop
        // through it.
        tree[u"app/layering.txt"_s] = QString(table).replace(u"feature menu:"_s, u"feature menu: app"_s);
        outcome = run(tree);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.output.contains(u"form a cycle: app -> menu -> app"_s), qPrintable(outcome.output));
    }

    // Each row is a file to add, the header it includes, and the reason the script should give.
    // The files need not exist in goodTree.
    void refusedIncludes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("message");
        QTest::newRow("feature from a shared layer")
            << u"app/providers/core.cpp"_s << u"app/features/menu/domain/dish.h"_s << u"a shared layer includes no feature"_s;
        QTest::newRow("feature from platform")
            << u"platform/state/ref.h"_s << u"app/features/menu/domain/dish.h"_s << u"this layer includes nothing of app/"_s;
        QTest::newRow("app from platform")
            << u"platform/state/ref.h"_s << u"app/providers/core.h"_s << u"this layer includes nothing of app/"_s;
        QTest::newRow("the root from a feature")
            << u"app/features/orders/ui/orders_page.cpp"_s << u"app/features/app/ui/root.h"_s
            << u"orders may not depend on app"_s;
        QTest::newRow("a feature's screen from its domain")
            << u"app/features/menu/domain/dish.cpp"_s << u"app/features/menu/ui/menu_page.h"_s
            << u"domain and data code include no screen code"_s;
        QTest::newRow("a shared widget from data")
            << u"app/features/orders/data/order_repository.cpp"_s << u"app/ui/widgets/card.h"_s
            << u"domain and data code include no screen code"_s;
        QTest::newRow("the general string table from a domain")
            << u"app/features/menu/domain/dish.cpp"_s << u"app/ui/locale/general_strings.h"_s
            << u"domain and data code include no screen code"_s;
        QTest::newRow("a shared widget from the data layer")
            << u"app/data/menu_repository.cpp"_s << u"app/ui/widgets/card.h"_s
            << u"app/data stands below app/ui and includes nothing of it"_s;
        QTest::newRow("providers from utilities")
            << u"app/utils/json.cpp"_s << u"app/providers/core.h"_s
            << u"app/utils stands below app/providers and includes nothing of it"_s;
        QTest::newRow("providers from data")
            << u"app/data/menu_repository.cpp"_s << u"app/providers/core.h"_s
            << u"app/data stands below app/providers and includes nothing of it"_s;
        // The table counts app/ui/locale with app/utils, so locale.cpp is judged as utility code,
        // and utilities stand below data.
        QTest::newRow("data from the locale machinery, which counts with utilities")
            << u"app/ui/locale/locale.cpp"_s << u"app/data/menu_repository.h"_s
            << u"app/utils stands below app/data and includes nothing of it"_s;
    }

    void refusedIncludes()
    {
        QFETCH(QString, file);
        QFETCH(QString, include);
        QFETCH(QString, message);
        Tree tree = goodTree();
        tree[file] = u"// a comment\n#  include \"%1\"\n"_s.arg(include);
        const Outcome outcome = run(tree);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.output.contains(u"%1:2: includes %2: %3"_s.arg(file, include, message)), qPrintable(outcome.output));
        // Exactly one violation: the added file breaks only the one rule.
        QCOMPARE(problems(outcome), 1);
    }

    // The project's own headers are named with quotes from the checkout's root, in every folder of
    // the project (tests included): neither a relative path nor angle brackets.
    void includeForms_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The script must catch relative includes and own headers in angle brackets, in features
        // and in tests alike.
        QTest::newRow("relative, in a feature")
            << u"app/features/orders/domain/order.cpp"_s << u"#include \"../../menu/domain/dish.h\""_s
            << u"includes \"../../menu/domain/dish.h\": a relative include (name the header from the checkout's root)"_s;
        QTest::newRow("relative, from the same folder")
            << u"app/providers/core.cpp"_s << u"#include \"./core.h\""_s
            << u"includes \"./core.h\": a relative include"_s;
        QTest::newRow("relative, in a test")
            << u"tests/app/menu/test_dish.cpp"_s << u"#include \"../menu_support.h\""_s
            << u"includes \"../menu_support.h\": a relative include"_s;
        QTest::newRow("own header in angle brackets")
            << u"app/features/orders/ui/orders_page.cpp"_s << u"#include <app/features/orders/domain/order.h>"_s
            << u"includes <app/features/orders/domain/order.h>: the project's own headers are included with quotes"_s;
        QTest::newRow("a test's own header in angle brackets")
            << u"tests/app/menu/test_dish.cpp"_s << u"#include <menu_fixture.h>"_s
            << u"includes <menu_fixture.h>: the project's own headers are included with quotes"_s;
    }

    void includeForms()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Tree tree = goodTree();
        // An angle-bracket include of a Qt header follows the bad line. It must pass, or the count
        // below would be two.
        tree[file] = u"// a comment\n"_s + text + u"\n#include <QString>\n"_s;
        const Outcome outcome = run(tree);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.output.contains(u"%1:2: %2"_s.arg(file, message)), qPrintable(outcome.output));
        QCOMPARE(problems(outcome), 1);
    }

    // Every feature folder has a row and every row a folder; a table that does not read stops the
    // check with its own status.
    void theTableCoversTheFeatures()
    {
        Tree tree = goodTree();
        // A folder under app/features with no row of its own.
        tree[u"app/features/tables/domain/table.h"_s] = including({});
        Outcome outcome = run(tree);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.output.contains(u"app/features/tables: the feature has no row in app/layering.txt"_s),
                 qPrintable(outcome.output));

        tree = goodTree();
        // A row whose feature has no folder.
        tree[u"app/layering.txt"_s] = table + u"feature kitchen: menu\n"_s;
        outcome = run(tree);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.output.contains(u"feature kitchen has a row but no folder"_s), qPrintable(outcome.output));

        tree = goodTree();
        // Each table from here on is unusable, so the run stops with status 2 rather than
        // reporting violations: a duplicate row for orders, a layer line without a colon, a
        // dependency on an undeclared feature, a layer that the layers entry does not name, and
        // then no table at all.
        tree[u"app/layering.txt"_s] = table + u"feature orders: menu\n"_s;
        QCOMPARE(run(tree).exitCode, 2);
        tree[u"app/layering.txt"_s] = table + u"layer app/data\n"_s;
        QCOMPARE(run(tree).exitCode, 2);
        tree[u"app/layering.txt"_s] = QString(table).replace(u"feature orders: menu"_s, u"feature orders: kitchen"_s);
        QCOMPARE(run(tree).exitCode, 2);
        // A path counted with a layer that the layers entry does not name.
        tree[u"app/layering.txt"_s] = table + u"layer app/kitchen: app/ui/design\n"_s;
        QCOMPARE(run(tree).exitCode, 2);
        tree.remove(u"app/layering.txt"_s);
        QCOMPARE(run(tree).exitCode, 2);
    }

private:
    Outcome run(const Tree &tree)
    {
        // Each run writes its own temporary tree, which is removed when root goes out of scope, so
        // runs share no files.
        QTemporaryDir root;
        if (!root.isValid())
            return {};
        for (auto it = tree.begin(); it != tree.end(); ++it) {
            const QString path = root.filePath(it.key());
            // Creates each file's folders first, since the tree lists only files.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return {};
            file.write(it.value().toUtf8());
        }
        QProcess process;
        process.start(m_python, {m_script, root.path()});
        // Allows thirty seconds; a script that hangs yields the default Outcome with status -1,
        // which no test accepts.
        if (!process.waitForFinished(30000))
            return {};
        // Standard output and standard error are joined, so a message is found on either stream.
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
    }

    // The violation lines of a run (the summary line excluded).
    static int problems(const Outcome &outcome)
    {
        // Lines that start with "check-layering:" are the script's summary lines and are not
        // counted.
        int count = 0;
        for (const QString &line : outcome.output.split(u'\n', Qt::SkipEmptyParts))
            count += line.startsWith(u"check-layering:"_s) ? 0 : 1;
        return count;
    }

    // Both are set in initTestCase and used by each run.
    QString m_python;
    QString m_script;
};

P_TEST_GUILESS_MAIN(TestCheckLayering)
#include "test_check_layering.moc"
