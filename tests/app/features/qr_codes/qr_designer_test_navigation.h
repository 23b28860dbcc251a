#pragma once

// A navigation for the designer tests: a page pushed for a result is shown as a window of its own
// (at the width the test asks for) and its pusher resumes with what it is popped with.

#include "app/ui/navigation.h"
#include "platform/async/shared_future.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace PQrTest {

class HostNavigation : public PNavigation
{
public:
    QSize pageSize{960, 760};
    QStringList calls;

    void go(const QString &location) override { calls << QStringLiteral("go:") + location; }
    void push(const QString &location) override { calls << QStringLiteral("push:") + location; }
    QCoro::Task<QVariant> pushPageForResult(QWidget *page) override
    {
        calls << QStringLiteral("pushPage:") + page->objectName();
        page->resize(pageSize);
        page->show();
        PPromise<QVariant> promise;
        m_stack.push_back(Pushed{page, promise});
        co_return co_await promise.future();
    }
    void pop() override { pop(QVariant()); }
    void pop(const QVariant &result) override
    {
        calls << QStringLiteral("pop");
        if (m_stack.empty())
            return;
        Pushed top = m_stack.back();
        m_stack.pop_back();
        if (top.page)
            top.page->deleteLater();
        top.result.tryComplete(result);
    }
    bool canPop() const override { return !m_stack.empty(); }

    QWidget *top() const { return m_stack.empty() ? nullptr : m_stack.back().page.data(); }

private:
    struct Pushed
    {
        QPointer<QWidget> page;
        PPromise<QVariant> result;
    };
    std::vector<Pushed> m_stack;
};

} // namespace PQrTest
