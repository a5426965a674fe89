#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace quobit::ui {

// The busy indicator: an arc of 100 degrees that turns counter-clockwise, by
// `step` degrees every tick (8 degrees every 16 ms by default). It runs from
// construction until `stop()`.
class circular_spinner_widget : public QWidget {
    Q_OBJECT
public:
    explicit circular_spinner_widget(QWidget* parent = nullptr);
    ~circular_spinner_widget() override;

    void start();
    // Stops turning; the arc stays where it was.
    void stop();
    bool is_running() const;
    // Values below 1 count as 1.
    void set_step(int degrees);
    void set_interval(int milliseconds);
    void set_line_width(int pixels);
    void set_color(const QColor& color);

    int angle() const noexcept { return angle_; }
    int line_width() const noexcept { return line_width_; }
    int step() const noexcept { return step_; }
    int interval() const { return timer_.interval(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    QTimer timer_;
    int angle_ = 0;
    int step_ = 6;
    int line_width_ = 6;
    QColor color_{53, 132, 228};
};

} // namespace quobit::ui
