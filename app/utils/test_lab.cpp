/*
 * Caches process-wide whether the process runs on a test lab. isFirebaseTestLab answers from
 * g_answer when it is set; otherwise it asks the replaceable platform instance, whose default
 * answers false, and stores the result, which isCrashReportingEnabled reads.
 */
#include "app/utils/test_lab.h"

namespace {
std::optional<bool> g_answer;
std::unique_ptr<FirebaseTestLabPlatform> g_instance;
} // namespace

FirebaseTestLabPlatform::~FirebaseTestLabPlatform() = default;

FirebaseTestLabPlatform &FirebaseTestLabPlatform::instance()
{
    // Created on first use unless setInstance installed one first.
    if (!g_instance)
        g_instance = std::make_unique<FirebaseTestLabPlatform>();
    return *g_instance;
}

void FirebaseTestLabPlatform::setInstance(std::unique_ptr<FirebaseTestLabPlatform> platform)
{
    g_instance = std::move(platform);
}

QCoro::Task<bool> FirebaseTestLabPlatform::isFirebaseTestLab()
{
    co_return false;
}

namespace PTestLab {
std::optional<bool> answer()
{
    return g_answer;
}

void setAnswer(std::optional<bool> answer)
{
    g_answer = answer;
}

bool isCrashReportingEnabled()
{
    return !g_answer.value_or(false);
}
} // namespace PTestLab

QCoro::Task<bool> isFirebaseTestLab()
{
    if (g_answer)
        co_return *g_answer;
    const bool answer = co_await FirebaseTestLabPlatform::instance().isFirebaseTestLab();
    g_answer = answer;
    co_return answer;
}
