// A program for the coroutine regression test: awaits a task that suspends, either inside an if
// condition whose branch declares nothing ("condition") or into a named result first ("named").
// Built with the project's compiler and flags; GCC 12 crashes the first one when the task resumes
// its caller, so it runs in a process of its own.

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

int g_hits = 0;

QCoro::Task<void> nextTurn()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(1));
    co_await timer;
}

QCoro::Task<bool> answerLater()
{
    co_await nextTurn();
    co_return true;
}

QCoro::Task<void> awaitInCondition()
{
    if (co_await answerLater())
        ++g_hits;
}

QCoro::Task<void> awaitIntoNamedResult()
{
    const bool answer = co_await answerLater();
    if (answer)
        ++g_hits;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool inCondition = argc > 1 && std::strcmp(argv[1], "condition") == 0;
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        if (inCondition)
            co_await awaitInCondition();
        else
            co_await awaitIntoNamedResult();
        done = true;
        QCoreApplication::quit();
    };
    auto running = run();
    if (!done)
        app.exec();
    std::printf("hits=%d\n", g_hits);
    return g_hits == 1 ? 0 : 1;
}
