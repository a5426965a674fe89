#pragma once

#include <boost/signals2/signal.hpp>

#include <QWidget>

namespace quobit::ui::acc {

// A painted "Sign in with Google" row: the Google mark and a centred text in a
// rounded, outlined box that darkens under the pointer and while pressed.
// A left click released inside it, Return or Space emit `clicked`.
class google_button : public QWidget {
    Q_OBJECT

public:
    google_button(const QString& text, QWidget* parent);

    boost::signals2::signal<void()> clicked;

    bool is_hovered() const noexcept { return hovered_; }
    bool is_pressed() const noexcept { return pressed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool hovered_ = false;
    bool pressed_ = false;
};

} // namespace quobit::ui::acc
