#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

// A shown top-level window of a chosen size that holds one widget edge to edge (a page, a card),
// the way the application's window holds its pages: of the size asked for, whatever the content's
// minimum (the window's own minimum is at most the main window's, 360 x 560).
class PTestWindow
{
public:
    // The smallest the application's main window gets where the screen has room for it.
    static constexpr QSize mainWindowMinimum{360, 560};

    // Puts `content` into a new window of this size and shows it; returns the content.
    template<typename Content>
    Content *show(Content *content, int width, int height = 800)
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        limitMinimum(m_window.get(), width, height);
        m_window->resize(width, height);
        m_window->show();
        QCoreApplication::processEvents();
        return content;
    }

    // Gives `window` a minimum of its own, as the application's window has (at most 360 x 560): the
    // content's minimum size never makes the window larger than the `width` x `height` a test asks
    // for, so what does not fit shows as it would on screen, on any platform.
    static void limitMinimum(QWidget *window, int width, int height)
    {
        window->setMinimumSize(std::min(width, mainWindowMinimum.width()), std::min(height, mainWindowMinimum.height()));
    }

    // Lets the events already posted run, the layouts they ask for included.
    static void layOut()
    {
        for (int pass = 0; pass < 3; ++pass) { // a layout's new sizes may ask the layouts around it again
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    // Lets the events already posted run (layouts included), then tells whether nothing under `root`
    // moves any more: no animation of it runs (a slide, a fade, a spinner's turn: a spinner turns
    // while it shows). A test waits for this before it grabs a screen for a screenshot:
    // QTRY_VERIFY(PTestWindow::settled(window)).
    static bool settled(const QWidget *root)
    {
        layOut();
        const auto animations = root->findChildren<QAbstractAnimation *>();
        return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation *animation) {
            return animation->state() == QAbstractAnimation::Running;
        });
    }

    // Closes the window with what it holds.
    void reset() { m_window.reset(); }

    QWidget *get() const { return m_window.get(); }
    QWidget *operator->() const { return m_window.get(); }
    explicit operator bool() const { return m_window != nullptr; }

private:
    std::unique_ptr<QWidget> m_window;
};

// The first child of `root` of this type (and name, when given) that shows in root's window (and
// that `which` takes, given one); null when none does.
template<typename T>
T *visibleChild(const QWidget *root, const QString &name = QString(), const std::function<bool(T *)> &which = {})
{
    for (T *child : root->findChildren<T *>(name)) {
        if (child->isVisibleTo(root->window()) && (!which || which(child)))
            return child;
    }
    return nullptr;
}
