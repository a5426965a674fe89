#pragma once

#include <QRectF>
#include <QTextEdit>

#include <boost/signals2/connection.hpp>

#include <cstddef>
#include <unordered_map>

class QTimer;

namespace quobit::text {
class log_message;
class text_agent;
} // namespace quobit::text

namespace quobit::ui {

class chat_message;
class chat_message_log_model;

// The read-only chat log of one text agent: rebuilt from the agent's log,
// extended as entries arrive, with the animated indicator while the agent is
// busy, bubbles behind the user's messages, and the view kept at the end
// while the user has not scrolled away from it; a message that the user sends
// brings it back to the end. A message taken out of the agent's log leaves the
// view too.
//
// A long log is shown from both ends: its first message and its newest ones
// at once, with the view at the end, and the messages in between on later
// turns of the event loop, a share at a time, so that switching to a chat of
// thousands of messages shows its end at once and never holds the window.
// Put in above the part in view, they leave that part where it is.
class chat_message_log_widget : public QTextEdit {
public:
    explicit chat_message_log_widget(chat_message_log_model& model);
    ~chat_message_log_widget() override;

    // Follows `agent`; null shows nothing.
    void set_agent(text::text_agent* agent);

    static constexpr int animation_interval_ms = 70;
    QTimer* get_animation_timer() const { return animation_timer_; }

    // The newest entries of a log shown at once; a log of more has those in
    // between put in on later turns. Fewer where they are long.
    static constexpr std::size_t entries_shown_at_once = 100;
    // Whether messages of the log are still to be put in.
    bool is_filling() const { return fill_end_ > fill_next_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays out `agent`'s whole log, with the indicator while it is busy: its
    // ends now, the rest on later turns.
    void show_log(const text::text_agent& agent);
    void add_entry(const text::log_message* entry);
    // Puts in the next share of the entries still to be shown.
    void fill_step();
    void stop_fill();
    // Finishes the layout, has the scroll range take the whole log and shows its end.
    void show_end();
    void on_busy_changed(bool busy);
    void paint_bubble(QPainter& painter, const chat_message& message);
    // Where the document's origin lies in the viewport.
    QPointF scroll_offset() const;
    // The union of the rectangles of a message's lines, in document
    // coordinates: measured over all its lines once, then kept until the
    // document or its layout changes.
    QRectF text_area(const chat_message& message);

    chat_message_log_model* model_;
    bool follow_end_ = true;
    // Set while a message goes into the document: the view follows the end
    // once it is in, not at each step of laying it out.
    bool appending_ = false;
    // Measured text areas by the number of their message's first block. Every
    // change of the document or of its layout drops them all, so none
    // outlives its message or describes an old layout; a repaint with a long
    // message in view (every tick of the indicator) then costs no more than
    // the lines in view.
    std::unordered_map<int, QRectF> text_areas_;
    QTimer* animation_timer_;
    // Putting in the entries [fill_next_, fill_end_) of `filled_agent_`'s log
    // before the model's message at `fill_at_`, a share at every tick of
    // `fill_timer_`; a share is as many characters as `fill_share_`, which
    // follows how long the shares take.
    QTimer* fill_timer_;
    const text::text_agent* filled_agent_ = nullptr;
    std::size_t fill_next_ = 0;
    std::size_t fill_end_ = 0;
    std::size_t fill_at_ = 0;
    qsizetype fill_share_ = 0;
    boost::signals2::scoped_connection log_connection_;
    boost::signals2::scoped_connection removed_connection_;
    boost::signals2::scoped_connection busy_connection_;
};

} // namespace quobit::ui
