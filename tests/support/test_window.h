#pragma once

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// A shown top-level window of a chosen size that holds one widget edge to edge (a page, a card),
// the way the application's window holds its pages.
class PTestWindow
{
public:
    // Puts `content` into a new window of this size and shows it; returns the content.
    template<typename Content>
    Content *show(Content *content, int width, int height = 800)
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        m_window->resize(width, height);
        m_window->show();
        QCoreApplication::processEvents();
        return content;
    }

    // Closes the window with what it holds.
    void reset() { m_window.reset(); }

    QWidget *get() const { return m_window.get(); }
    QWidget *operator->() const { return m_window.get(); }
    explicit operator bool() const { return m_window != nullptr; }

private:
    std::unique_ptr<QWidget> m_window;
};
