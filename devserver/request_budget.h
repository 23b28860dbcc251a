#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// The request bytes the HTTP server may hold at once across all its connections. A connection reserves a
// request body's declared length before it reads a byte of it; the reservation goes with the body to the
// handler and is given back when the last holder lets go (the handler is done, or the connection closed),
// so what is reserved bounds what the bodies can take, however many connections send them.
class PRequestBudget : public std::enable_shared_from_this<PRequestBudget>
{
public:
    // Held while the reserved bytes are in use; destroying the last copy gives them back.
    using Hold = std::shared_ptr<const void>;

    explicit PRequestBudget(qint64 bytes);

    // A hold on `bytes` of the budget, or null when they do not fit into what is left.
    Hold reserve(qint64 bytes);

private:
    const qint64 m_limit;
    std::atomic<qint64> m_reserved{0};
};
