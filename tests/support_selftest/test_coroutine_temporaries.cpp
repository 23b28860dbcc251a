// What GCC 12 does with the temporaries and the conditions of co_await expressions, pinned by
// counting the constructions and destructions of a counting type. The developer notes ("Traps with
// GCC 12 and QCoro 0.8") state the rule these cases show; when a case of the second kind starts to
// balance, the compiler no longer has the fault and the rule can go.

#include <QProcess>
#include <QString>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include "support/build_paths.h"
#include "support/test_main.h"
#include "support/test_wait.h"

#include <chrono>
#include <functional>
#include <utility>

namespace {

// Counts how many objects were made and how many destructions ran.
struct Counted
{
    static inline int made = 0;
    static inline int gone = 0;
    static void reset() { made = gone = 0; }

    int value = 1;
    Counted() { ++made; }
    Counted(const Counted &other)
        : value(other.value)
    {
        ++made;
    }
    Counted(Counted &&other) noexcept
        : value(other.value)
    {
        ++made;
    }
    Counted &operator=(const Counted &) = default;
    ~Counted() { ++gone; }
};

// An aggregate holding a member with a destructor.
struct Holder
{
    Counted counted;
};

// The same member behind a constructor: not an aggregate.
class Wrapper
{
public:
    Wrapper() {}
    Counted counted;
};

// Resumes on a later turn of the event loop, so every awaiting coroutine below really suspends.
QCoro::Task<void> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(0));
    co_await timer;
}

QCoro::Task<int> takeCounted(Counted counted)
{
    co_await nextTurn();
    co_return counted.value;
}
QCoro::Task<int> takeCountedRef(const Counted &counted)
{
    const int value = counted.value;
    co_await nextTurn();
    co_return value;
}
QCoro::Task<int> takeHolder(Holder holder)
{
    co_await nextTurn();
    co_return holder.counted.value;
}
QCoro::Task<int> takeHolderRef(const Holder &holder)
{
    const int value = holder.counted.value;
    co_await nextTurn();
    co_return value;
}
QCoro::Task<int> takeWrapper(Wrapper wrapper)
{
    co_await nextTurn();
    co_return wrapper.counted.value;
}
QCoro::Task<int> takeHolderOrDefault(Holder holder = {})
{
    co_await nextTurn();
    co_return holder.counted.value;
}
QCoro::Task<int> takeWrapperOrDefault(Wrapper wrapper = {})
{
    co_await nextTurn();
    co_return wrapper.counted.value;
}
QCoro::Task<int> takeFunction(std::function<int()> function)
{
    co_await nextTurn();
    co_return function();
}
QCoro::Task<int> takeString(QString text)
{
    co_await nextTurn();
    co_return int(text.size());
}
QCoro::Task<int> plainValue()
{
    co_await nextTurn();
    co_return 1;
}

Holder makeHolder()
{
    return Holder{};
}
int valueOf(const Holder &holder)
{
    return holder.counted.value;
}

using Shape = std::function<QCoro::Task<int>()>;

} // namespace

Q_DECLARE_METATYPE(Shape)

class TestCoroutineTemporaries : public QObject
{
    Q_OBJECT

private slots:
    void init() { Counted::reset(); }

    // What the rule allows: every object made is destroyed once.
    void allowedShapesDestroyEachObjectOnce_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::newRow("temporary of a class type, by value") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeCounted(Counted{});
        });
        QTest::newRow("temporary of a class type, by reference") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeCountedRef(Counted{});
        });
        QTest::newRow("temporary with a constructor holding the member") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeWrapper(Wrapper{});
        });
        QTest::newRow("two temporaries and two co_awaits in one expression") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeCounted(Counted{}) + co_await takeCounted(Counted{});
        });
        QTest::newRow("named aggregate moved in") << Shape([]() -> QCoro::Task<int> {
            Holder holder;
            co_return co_await takeHolder(std::move(holder));
        });
        QTest::newRow("aggregate returned by a call") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeHolder(makeHolder());
        });
        QTest::newRow("named task made from an aggregate temporary") << Shape([]() -> QCoro::Task<int> {
            auto task = takeHolder(Holder{});
            co_return co_await std::move(task);
        });
        QTest::newRow("lambda with a copied capture, named first") << Shape([]() -> QCoro::Task<int> {
            const Counted counted;
            std::function<int()> function = [counted] { return counted.value; };
            co_return co_await takeFunction(std::move(function));
        });
        QTest::newRow("lambda capturing by reference") << Shape([]() -> QCoro::Task<int> {
            const Counted counted;
            co_return co_await takeFunction([&counted] { return counted.value; });
        });
        QTest::newRow("defaulted parameter of a class with a constructor") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeWrapperOrDefault();
        });
        QTest::newRow("named task with a defaulted aggregate parameter") << Shape([]() -> QCoro::Task<int> {
            auto task = takeHolderOrDefault();
            co_return co_await std::move(task);
        });
    }

    void allowedShapesDestroyEachObjectOnce()
    {
        QFETCH(Shape, shape);
        P_AWAIT(result, shape());
        QVERIFY(result >= 1);
        QVERIFY(Counted::made > 0);
        QCOMPARE(Counted::gone, Counted::made);
    }

    // A temporary QString (a class with constructors) argument stays intact across the suspension.
    void temporaryStringArgumentSurvives()
    {
        P_AWAIT(length, takeString(QString::number(12345) + QStringLiteral("-suffix")));
        QCOMPARE(length, 12);
    }

    // What the rule forbids: an aggregate temporary (braced initialisation of a struct, a lambda's
    // closure with copied captures, or a defaulted `= {}` aggregate parameter) made anywhere in a
    // full-expression that holds a co_await gets its members destroyed once more than they were
    // made, also when it is only bound to a reference or handed to an ordinary function beside the
    // co_await. With a QString or a shared pointer as the member that is a double release of its data.
    void aggregateTemporariesInAnAwaitExpression_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::newRow("aggregate temporary, by value") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeHolder(Holder{});
        });
        QTest::newRow("aggregate temporary with a designated member") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeHolder(Holder{.counted = Counted{}});
        });
        QTest::newRow("aggregate temporary, by reference") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeHolderRef(Holder{});
        });
        QTest::newRow("aggregate temporary beside the co_await") << Shape([]() -> QCoro::Task<int> {
            co_return valueOf(Holder{}) + co_await plainValue();
        });
        QTest::newRow("lambda with a copied capture into a std::function") << Shape([]() -> QCoro::Task<int> {
            const Counted counted;
            co_return co_await takeFunction([counted] { return counted.value; });
        });
        // The default argument is made in the caller's expression: the same aggregate temporary.
        QTest::newRow("defaulted aggregate parameter") << Shape([]() -> QCoro::Task<int> {
            co_return co_await takeHolderOrDefault();
        });
    }

    void aggregateTemporariesInAnAwaitExpression()
    {
        QFETCH(Shape, shape);
        P_AWAIT(result, shape());
        QVERIFY(result >= 1);
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
        // The fault the rule is about: one destruction more than objects made.
        QCOMPARE(Counted::gone, Counted::made + 1);
#else
        QCOMPARE(Counted::gone, Counted::made);
#endif
    }

    // A co_await inside an if condition whose branch declares nothing: GCC 12 lays out the frame
    // wrongly and the program crashes when the awaited task resumes it. Awaiting into a named
    // result first is fine. Run in a program of its own.
    void awaitInsideAConditionCrashes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("crashes");
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
        QTest::newRow("co_await in the condition") << QStringLiteral("condition") << true;
#else
        QTest::newRow("co_await in the condition") << QStringLiteral("condition") << false;
#endif
        QTest::newRow("co_await into a named result") << QStringLiteral("named") << false;
    }

    void awaitInsideAConditionCrashes()
    {
        QFETCH(QString, shape);
        QFETCH(bool, crashes);
        QProcess program;
        program.start(PBuildPaths::testProgramDirectory() + QStringLiteral("/programs/await_in_condition"), {shape});
        QVERIFY2(program.waitForFinished(30000), qPrintable(program.errorString()));
        if (crashes) {
            // Under AddressSanitizer the bad access is reported and the program exits with an error
            // instead of crashing.
            QVERIFY2(program.exitStatus() == QProcess::CrashExit || program.exitCode() != 0,
                     program.readAllStandardError().left(2000).constData());
        } else {
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            QCOMPARE(program.readAllStandardOutput().trimmed(), QByteArray("hits=1"));
        }
    }
};

P_TEST_GUILESS_MAIN(TestCoroutineTemporaries)
#include "test_coroutine_temporaries.moc"
