#pragma once

#include "app/ui/widgets/screen.h"
#include "platform/state/async_value.h"

#include <QPointer>

#include <exception>

class PSpinner;
class QLabel;
class QVBoxLayout;

// The body of a section that depends on an asynchronous value: a circular progress indicator
// while the value loads, one line with the error's user text (fallback "Please try again later.")
// when it failed, the section's content once there is a value. A reload keeps showing what was
// there before (the previous value or error).
class PSettingsAsyncContent : public PScreen
{
    Q_OBJECT

public:
    enum class Mode { Loading, Error, Content };

    explicit PSettingsAsyncContent(QWidget *parent = nullptr);

    // Takes ownership of the content shown with a value.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Which of the three the value asks for.
    template<typename T>
    static Mode modeOf(const AsyncValue<T> &value)
    {
        if (value.isLoading() && !value.isRefreshing())
            return Mode::Loading;
        if (value.hasError())
            return Mode::Error;
        return value.hasValue() ? Mode::Content : Mode::Loading;
    }

    // Shows what the value asks for and returns it; with Mode::Content the caller updates the content.
    template<typename T>
    Mode showValue(const AsyncValue<T> &value)
    {
        const Mode mode = modeOf(value);
        showMode(mode, mode == Mode::Error ? value.error() : nullptr);
        return mode;
    }

    Mode mode() const { return m_mode; }

    // The error line in the current language.
    void render() override;

private:
    void showMode(Mode mode, std::exception_ptr error);

    QVBoxLayout *m_layout = nullptr;
    PSpinner *m_spinner = nullptr;
    QLabel *m_error = nullptr;
    QPointer<QWidget> m_content;
    Mode m_mode = Mode::Loading;
    std::exception_ptr m_failure;
};
