#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// Whether the process runs on an automated test lab, where crash reporting stays off. Asked once by
// start-up; the answer is process-wide.
class FirebaseTestLabPlatform
{
public:
    virtual ~FirebaseTestLabPlatform();
    static FirebaseTestLabPlatform &instance();
    // Replaces the process-wide instance (tests).
    static void setInstance(std::unique_ptr<FirebaseTestLabPlatform> platform);

    // This desktop build never runs on a test lab.
    virtual QCoro::Task<bool> isFirebaseTestLab();
};

namespace PTestLab {
// The stored answer: empty until first asked.
std::optional<bool> answer();
// Test hook: sets or clears the stored answer.
void setAnswer(std::optional<bool> answer);
// Crash reporting counts as enabled whenever the answer is empty or false.
bool isCrashReportingEnabled();
} // namespace PTestLab

// Answers from the stored answer when set; otherwise asks the platform once and stores it.
QCoro::Task<bool> isFirebaseTestLab();
