#pragma once

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

// A floating message over the bottom of a window: plain text on a coloured, rounded surface. It fades
// in, stays for its display time and fades out. Created and replaced by PToastMessenger.
class PToast : public QWidget
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds display{4000};
        std::chrono::milliseconds animation{250};
    };
    static Timing defaultTiming();

    enum class Phase { Created, Showing, Visible, Hiding, Dismissed };

    PToast(const QString &text, const QColor &background, const QColor &foreground, Timing timing,
           QWidget *window);
    ~PToast() override;

    QString text() const { return m_text; }
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }
    Timing timing() const { return m_timing; }
    Phase phase() const { return m_phase; }
    qreal opacity() const { return m_opacity; }

    // Fades in over the window; the display time starts once it is fully shown.
    void present();
    // Fades out and then emits dismissed. Does nothing once hiding has begun.
    void dismiss();

    QSize sizeHint() const override;

    // Space between the window's edges and the message.
    static constexpr int windowMargin = 15;
    static constexpr int bottomMargin = 10;
    static constexpr int minimumWidth = 288;
    static constexpr int maximumWidth = 600;

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();
    QSize bubbleSize(int availableWidth) const;
    void animateTo(qreal target, Phase phase);
    void setOpacity(qreal value);
    void finishAnimation();

    QString m_text;
    QColor m_background;
    QColor m_foreground;
    Timing m_timing;
    Phase m_phase = Phase::Created;
    qreal m_opacity = 0.0;
    QPointer<QWidget> m_window;
    QTimer m_displayTimer;
    QVariantAnimation *m_animation = nullptr;
};
