#include "quobit/ui/chat/chat_fixture.h"

#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "quobit/text/user_message.h"
#include "quobit/ui/chat/chat_input_widget.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_model.h"
#include "quobit/ui/chat/chat_widget_toolbar.h"
#include "support/fake_agent_impl.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using quobit::text::doc_access_mode;
using quobit::ui::chat_message_kind;

// An agent that is not a text agent: it answers nothing.
class plain_agent : public quobit::ai::agent {
public:
    plain_agent() : agent(nullptr) {}
};

// An agent whose every message fails, on a later turn of the queue.
class failing_agent : public quobit::ai::agent {
public:
    explicit failing_agent(quobit::async::event_queue& queue) : agent(nullptr), queue_(queue) {}
    handle_type send_message(const std::wstring&, const completion_type& completion) override
    {
        return queue_.post_action([completion] { completion({L"server down", std::nullopt}); });
    }

private:
    quobit::async::event_queue& queue_;
};

class chat_input_widget_test : public chat_test::chat_fixture {
protected:
    chat_input_widget_test() : widget(model, nullptr) {}

    QPlainTextEdit& editor() { return *widget.get_editor(); }
    bool send_enabled() { return widget.get_toolbar()->get_send_action()->isEnabled(); }
    QToolButton& access() { return *widget.get_toolbar()->get_access_button(); }
    void type(const QString& text) { QTest::keyClicks(&editor(), text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&editor(), key, modifiers);
    }

    quobit::ui::chat_message_log_model model;
    quobit::ui::chat_input_widget widget;
};

TEST_F(chat_input_widget_test, no_agent_disables_the_whole_widget)
{
    widget.set_agent(nullptr);
    EXPECT_FALSE(widget.isEnabled());
    EXPECT_FALSE(editor().isEnabled());
    EXPECT_EQ(editor().placeholderText(), "Type message");
}

TEST_F(chat_input_widget_test, send_only_with_text_that_is_not_blank)
{
    quobit::text::text_agent* agent = agent_of(open_loaded(0));
    widget.set_agent(agent);
    widget.show();
    EXPECT_TRUE(widget.isEnabled());
    EXPECT_FALSE(send_enabled());
    editor().setPlainText("  \n \t ");
    EXPECT_FALSE(send_enabled());
    press(Qt::Key_Return);
    EXPECT_FALSE(agent->is_busy());
    editor().setPlainText("  Hi ");
    EXPECT_TRUE(send_enabled());
}

TEST_F(chat_input_widget_test, return_sends_trimmed_text_and_shift_return_breaks_the_line)
{
    quobit::text::text_agent* agent = agent_of(open_loaded(0));
    const std::size_t before = agent->get_log().messages().size();
    widget.set_agent(agent);
    widget.show();
    type("  first");
    press(Qt::Key_Return, Qt::ShiftModifier);
    type("second  ");
    EXPECT_EQ(editor().toPlainText(), "  first\nsecond  ");
    press(Qt::Key_Return);
    EXPECT_EQ(editor().toPlainText(), "");
    ASSERT_EQ(agent->get_log().messages().size(), before + 1);
    auto* sent = dynamic_cast<const quobit::text::user_message*>(agent->get_log().messages().back().get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->text, L"first\nsecond");

    // One send at a time: typing is possible, sending is not.
    type("more");
    EXPECT_FALSE(send_enabled());
    press(Qt::Key_Enter);
    EXPECT_EQ(agent->get_log().messages().size(), before + 1);
    EXPECT_EQ(editor().toPlainText(), "more");

    queue.impl().run_pending();
    EXPECT_TRUE(send_enabled());
}

// A word of many thousand characters would hold the window for as long as the
// word wrap searches it for a place to break, row after row: the input wraps
// anywhere while such a run is in it, whichever way it came, and keeps the
// text as it is.
TEST_F(chat_input_widget_test, a_long_word_wraps_anywhere_while_it_is_in_the_input)
{
    widget.set_agent(agent_of(open_loaded(0)));
    widget.resize(300, 200);
    widget.show();
    const QString word = QString("0123456789abcdefghijklmnopqrstuvwxyz").repeated(3000);
    const auto wraps_anywhere = [&] { return editor().wordWrapMode() == QTextOption::WrapAnywhere; };

    type("short words");
    EXPECT_FALSE(wraps_anywhere());
    QApplication::clipboard()->setText(word);
    editor().paste();
    EXPECT_TRUE(wraps_anywhere());
    EXPECT_EQ(editor().toPlainText(), "short words" + word);
    EXPECT_GT(editor().document()->lastBlock().layout()->lineCount(), 100);

    // Typing elsewhere keeps it; taking the word away ends it.
    press(Qt::Key_Home, Qt::ControlModifier);
    type("x");
    EXPECT_TRUE(wraps_anywhere());
    editor().setPlainText("a few words again");
    EXPECT_FALSE(wraps_anywhere());

    // A message given back into the input after a failure comes the same way.
    editor().setPlainText("see " + word);
    EXPECT_TRUE(wraps_anywhere());
    editor().selectAll();
    press(Qt::Key_Delete);
    EXPECT_FALSE(wraps_anywhere());
}

TEST_F(chat_input_widget_test, a_failed_message_comes_back_into_the_empty_input_and_the_box_stays)
{
    failing_agent agent(queue);
    widget.set_agent(&agent);
    EXPECT_FALSE(access().isEnabled());
    editor().setPlainText("  Hello\nthere ");
    widget.get_toolbar()->trigger_send();
    EXPECT_EQ(editor().toPlainText(), "");
    EXPECT_FALSE(send_enabled());
    queue.impl().run_pending();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].title, "Chat Error");
    EXPECT_EQ(theme->boxes[0].text, "Failed to send message: server down");
    EXPECT_EQ(theme->boxes[0].parent, &widget);
    EXPECT_EQ(editor().toPlainText(), "Hello\nthere") << "as it was sent";
    EXPECT_TRUE(send_enabled());
}

// A turn that the agent stops at its cap of tool calls was sent and worked
// on: it says so, and the message stays in the chat instead of coming back.
TEST_F(chat_input_widget_test, a_turn_stopped_at_the_cap_is_told_as_stopped_and_the_message_stays_sent)
{
    support::fake_agent_script script;
    for (int i = 0; i <= quobit::ai::agent::max_tool_calls_per_turn; ++i)
        script.reply_function_call("call-" + std::to_string(i), L"get_text", L"{}");
    quobit::text::text_document document;
    quobit::text::text_agent agent(std::make_unique<support::fake_agent_impl>(script, queue), queue, document,
                                   doc_access_mode::read);
    widget.set_agent(&agent);
    editor().setPlainText("Read it all");
    widget.get_toolbar()->trigger_send();
    queue.impl().run_pending();

    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].kind, support::recording_ui_theme::box_kind::information);
    EXPECT_EQ(theme->boxes[0].title, "Chat");
    EXPECT_TRUE(theme->boxes[0].text.startsWith("The assistant stopped working on your message"))
        << theme->boxes[0].text.toStdString();
    EXPECT_FALSE(theme->boxes[0].text.contains("Failed to send message"));
    EXPECT_EQ(editor().toPlainText(), "") << "the message was sent";
    ASSERT_EQ(agent.get_log().messages().size(), 1u);
    auto* sent = dynamic_cast<const quobit::text::user_message*>(agent.get_log().messages()[0].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->text, L"Read it all");
    EXPECT_FALSE(agent.is_busy());
    editor().setPlainText("Go on");
    EXPECT_TRUE(send_enabled());
    widget.set_agent(nullptr);
}

// The service took the message and the model called a tool; then the request
// carrying the tool's output failed (it timed out, say). The message was
// worked on: it stays in the log, and the input stays empty, so that sending
// it again does not put the question into the conversation twice. A message
// that failed before the service took it still comes back.
TEST_F(chat_input_widget_test, a_message_the_service_took_stays_sent_when_a_later_step_fails)
{
    struct row {
        const char* label;
        bool taken;
    };
    for (const row& r : {row{"failed after a tool ran", true}, row{"failed on its way", false}}) {
        SCOPED_TRACE(r.label);
        theme->boxes.clear();
        support::fake_agent_script script;
        if (r.taken)
            script.reply_function_call("call-1", L"get_text", L"{}");
        script.reply_error(L"The server did not answer in time");
        quobit::text::text_document document;
        quobit::text::text_agent agent(std::make_unique<support::fake_agent_impl>(script, queue), queue, document,
                                       doc_access_mode::read);
        widget.set_agent(&agent);
        editor().setPlainText("Read it");
        widget.get_toolbar()->trigger_send();
        queue.impl().run_pending();

        ASSERT_EQ(theme->boxes.size(), 1u);
        EXPECT_TRUE(theme->boxes[0].text.contains("The server did not answer in time"));
        EXPECT_EQ(theme->boxes[0].text.startsWith("Failed to send message"), !r.taken)
            << theme->boxes[0].text.toStdString();
        EXPECT_EQ(editor().toPlainText(), r.taken ? "" : "Read it");
        EXPECT_EQ(agent.get_log().messages().size(), r.taken ? 1u : 0u);
        EXPECT_FALSE(agent.is_busy());
        widget.set_agent(nullptr);
        editor().clear();
    }
}

TEST_F(chat_input_widget_test, a_failed_message_leaves_a_new_one_alone)
{
    failing_agent agent(queue);
    widget.set_agent(&agent);
    editor().setPlainText("Hello");
    widget.get_toolbar()->trigger_send();
    editor().setPlainText("typed meanwhile");
    queue.impl().run_pending();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(editor().toPlainText(), "typed meanwhile");
    EXPECT_TRUE(send_enabled());
}

TEST_F(chat_input_widget_test, up_and_down_walk_the_user_messages)
{
    model.append_message(chat_message_kind::user, "one");
    model.append_message(chat_message_kind::agent, "answer");
    model.append_message(chat_message_kind::user, "two\nlines");
    model.append_message(chat_message_kind::agent, "answer");
    quobit::text::text_agent* agent = agent_of(open_loaded(0));
    widget.set_agent(agent);
    widget.show();

    press(Qt::Key_Up);
    EXPECT_EQ(editor().toPlainText(), "two\nlines");
    EXPECT_EQ(editor().textCursor().position(), editor().toPlainText().size());
    press(Qt::Key_Up);
    EXPECT_EQ(editor().toPlainText(), "one");
    press(Qt::Key_Up); // the oldest: stays
    EXPECT_EQ(editor().toPlainText(), "one");
    press(Qt::Key_Down);
    EXPECT_EQ(editor().toPlainText(), "two\nlines");
    press(Qt::Key_Down); // past the newest: empty, recall over
    EXPECT_EQ(editor().toPlainText(), "");
    press(Qt::Key_Down);
    EXPECT_EQ(editor().toPlainText(), "");

    // Typed text: Up moves the caret; typing into a recalled text ends recall.
    type("ab");
    press(Qt::Key_Up);
    EXPECT_EQ(editor().toPlainText(), "ab");
    editor().clear();
    press(Qt::Key_Up);
    type("!");
    EXPECT_EQ(editor().toPlainText(), "two\nlines!");
    press(Qt::Key_Up);
    EXPECT_EQ(editor().toPlainText(), "two\nlines!");
}

TEST_F(chat_input_widget_test, access_display_and_choice)
{
    quobit::text::text_agent* agent = agent_of(open_loaded(0));
    widget.set_agent(agent);
    EXPECT_EQ(access().text(), "Read document");
    EXPECT_EQ(access().toolTip(), "Document access: Read");
    EXPECT_TRUE(access().isEnabled());

    // The menu, opened by the button, offers two entries; picking one goes to the agent.
    widget.show();
    QStringList entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            entries << a->text();
        menu->actions().at(0)->trigger();
        menu->close();
    });
    access().click();
    EXPECT_EQ(entries, (QStringList{"No document access", "Read document"}));
    EXPECT_EQ(agent->get_doc_access_mode(), doc_access_mode::none);
    EXPECT_EQ(access().text(), "No document access");
    EXPECT_EQ(access().toolTip(), "Document access: No");

    agent->set_doc_access_mode(doc_access_mode::write);
    widget.set_agent(agent);
    EXPECT_EQ(access().text(), "Write document");
    EXPECT_EQ(access().toolTip(), "Document access: Write");

    plain_agent other;
    widget.set_agent(&other);
    EXPECT_FALSE(access().isEnabled());
    EXPECT_EQ(access().text(), "No document access");
}

// The send belongs to its agent: showing another one lets it go.
TEST_F(chat_input_widget_test, closing_the_document_of_a_pending_send_frees_send)
{
    quobit::document* first = open_loaded(0);
    quobit::document* second = open_loaded(1);
    widget.set_agent(agent_of(first));
    editor().setPlainText("Hello");
    widget.get_toolbar()->trigger_send();
    EXPECT_FALSE(send_enabled());

    widget.set_agent(nullptr); // what the chat panel does before the selection changes
    manager->close_document(first, true);
    widget.set_agent(agent_of(second));
    editor().setPlainText("Next");
    EXPECT_TRUE(send_enabled());
    queue.impl().run_pending();
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(chat_input_widget_test, switching_back_to_a_busy_agent_keeps_send_off_until_its_reply)
{
    quobit::document* first = open_loaded(0);
    quobit::document* second = open_loaded(1);
    quobit::text::text_agent* a = agent_of(first);
    widget.set_agent(a);
    editor().setPlainText("Hello");
    widget.get_toolbar()->trigger_send();
    widget.set_agent(agent_of(second));
    editor().setPlainText("Other");
    EXPECT_TRUE(send_enabled());
    widget.set_agent(a);
    EXPECT_TRUE(a->is_busy());
    EXPECT_FALSE(send_enabled());
    widget.get_toolbar()->get_send_action()->trigger();
    EXPECT_EQ(a->get_log().messages().size(), 3u);

    queue.impl().run_pending();
    EXPECT_FALSE(a->is_busy());
    EXPECT_TRUE(send_enabled());
    // The earlier turn landed in its own log.
    EXPECT_EQ(a->get_log().messages().size(), 4u);
}

} // namespace

namespace {

// A send let go by an agent change or by the widget's end only tells its failure.
TEST_F(chat_input_widget_test, a_send_let_go_only_shows_its_failure)
{
    failing_agent failing(queue);
    quobit::text::text_agent* other = agent_of(open_loaded(0));
    widget.set_agent(&failing);
    editor().setPlainText("Hello");
    widget.get_toolbar()->trigger_send();
    widget.set_agent(other);
    editor().setPlainText("Next");
    EXPECT_TRUE(send_enabled());
    queue.impl().run_pending();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].text, "Failed to send message: server down");
    EXPECT_TRUE(send_enabled());
    EXPECT_EQ(editor().toPlainText(), "Next");
}

TEST_F(chat_input_widget_test, a_completion_after_the_widget_is_gone_touches_nothing)
{
    failing_agent failing(queue);
    {
        quobit::ui::chat_input_widget gone(model, nullptr);
        gone.set_agent(&failing);
        gone.get_editor()->setPlainText("Hello");
        gone.get_toolbar()->trigger_send();
    }
    queue.impl().run_pending();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_FALSE(theme->boxes[0].had_parent);
}

} // namespace
