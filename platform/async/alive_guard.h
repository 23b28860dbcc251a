#pragma once

#include <memory>

// Tells a coroutine whether the object that started it still exists after a co_await.
//
// A non-QObject class (a notifier, a repository, a session record) holds a PAliveGuard member
// and takes a token before it waits; after the wait it checks the token before touching `this`:
//
//     QCoro::Task<void> PThing::reload()
//     {
//         const PAliveToken alive = m_alive.token();
//         const auto rows = co_await m_repository->list();
//         if (!alive)
//             co_return; // destroyed while waiting: touch nothing of this object
//         m_rows = rows;
//     }
//
// A QObject (a widget, a page) uses QPointer instead; it clears itself when the object is
// destroyed:
//
//     QPointer<PFeedPage> self(this);
//     const auto page = co_await loadPage();
//     if (!self)
//         co_return;
//     render();
//
// Both are tools for the main thread; they do not make an object safe across threads.
class PAliveToken
{
public:
    // A token that was never bound to an object reports "not alive".
    PAliveToken() = default;

    bool isAlive() const { return !m_flag.expired(); }
    explicit operator bool() const { return isAlive(); }

private:
    friend class PAliveGuard;
    explicit PAliveToken(std::weak_ptr<const bool> flag)
        : m_flag(std::move(flag))
    {
    }

    std::weak_ptr<const bool> m_flag;
};

// Owned by the guarded object; every token taken from it expires when the guard is destroyed
// (or reset). Copying an object gives the copy a guard of its own: tokens follow the object
// they were taken from, never its copies.
class PAliveGuard
{
public:
    PAliveGuard();
    PAliveGuard(const PAliveGuard &);
    PAliveGuard &operator=(const PAliveGuard &);
    ~PAliveGuard();

    PAliveToken token() const;
    // Expires every token taken so far; tokens taken afterwards are alive again.
    void reset();

private:
    std::shared_ptr<const bool> m_flag;
};
