/*
 * Keeps a first-in, first-out queue of scripted answers per function name behind one mutex.
 * enqueue appends to the queue, take pops the oldest answer and erases a queue once it is empty,
 * and pending counts the queue without changing it.
 */
#include "function_script.h"

void PFunctionScript::enqueue(const QString& function, const PServerResponse& answer)
{
    QMutexLocker locker(&m_lock);
    m_answers[function].append(answer);
}

std::optional<PServerResponse> PFunctionScript::take(const QString& function)
{
    QMutexLocker locker(&m_lock);
    auto it = m_answers.find(function);
    if (it == m_answers.end() || it->isEmpty())
        return std::nullopt;
    PServerResponse answer = it->takeFirst();
    if (it->isEmpty())
        m_answers.erase(it);
    return answer;
}

int PFunctionScript::pending(const QString& function) const
{
    QMutexLocker locker(&m_lock);
    return int(m_answers.value(function).size());
}
