/*
 * Drives the chat panel as a user would, by typing, clicking and triggering actions, and checks
 * what the log, the input, the toolbar and the recorded message boxes show. The tests share the
 * fixture's chat, document manager, fake cloud, recording theme and task queue. A typical test
 * acts, checks the state in between, then calls run_pending so that the outstanding work ends and
 * the result can be checked. Failures are switched on by flags of the fake cloud, and the answer
 * to a question is queued before the action that asks it. The derived fixtures start from a chat
 * that can't be made, or from one that another program holds.
 */
#include "quobit/ui/chat/chat_fixture.h"

#include "quobit/session/loadable_ai_document.h"
#include "quobit/session/owned_chats.h"
#include "quobit/text/agent_response.h"
#include "quobit/ui/chat/chat_input_widget.h"
#include "quobit/ui/chat/chat_message_kind.h"
#include "quobit/ui/chat/chat_message_log_widget.h"
#include "quobit/ui/chat/chat_unavailable_widget.h"
#include "quobit/ui/chat/chat_widget.h"
#include "quobit/ui/chat/chat_widget_toolbar.h"
#include "quobit/ui/chat/selected_chat_dock_widget.h"
#include "quobit/ui/chat/selected_chat_widget.h"
#include "support/build_tree_paths.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The tests build their own widget or panel on the fixture's chat. Some open the document before
// the panel exists and some after, so the panel has to pick up an agent that is already there as
// well as follow one that comes later.
class chat_widget_test : public chat_test::chat_fixture {
protected:
    // Flattens the log into "kind:text" strings, so that one comparison covers order, kind and
    // wording. In the lists expected below, 0 stands before the user's messages, 1 before the
    // assistant's, and 2 before the indicator shown while an answer is awaited.
    static QStringList texts(quobit::ui::chat_message_log_model& model)
    {
        QStringList out;
        for (const auto& m : model.get_messages())
            out << QString::number(m->get_kind()) + ":" + quobit::ui::get_message_text(*m);
        return out;
    }

    // The splitter test reads and writes QSettings() and relies on finding no stored state when it
    // starts.
    chat_test::isolated_qsettings qsettings;
};

// The first widget lives in an inner scope, so it is gone before the second one is built from what
// it stored.
TEST_F(chat_widget_test, splitter_defaults_and_stores_only_a_drag)
{
    {
        quobit::ui::chat_widget widget(*chat, nullptr);
        widget.resize(300, 800);
        widget.show();
        QSplitter* splitter = widget.get_splitter();
        const QList<int> sizes = splitter->sizes();
        ASSERT_EQ(sizes.size(), 2);
        // Only the ratio is compared, because the pixels also depend on the width of the handle:
        // 600/180 is about 3.33, so anything from about 3.23 to 3.43 passes.
        EXPECT_NEAR(double(sizes[0]) / sizes[1], 600.0 / 180.0, 0.1);
        EXPECT_FALSE(splitter->isCollapsible(1));
        EXPECT_EQ(widget.sizeHint().width(), 300);
        // Resizing and showing the widget lay out the panes too, but must not write the key:
        // otherwise the default would be stored as if the user had chosen it.
        EXPECT_FALSE(QSettings().contains(quobit::ui::chat_widget::splitter_key));

        // A drag of the handle, as the splitter reports it.
        QSplitterHandle* handle = splitter->handle(1);
        // Handle 0 of a QSplitter stays hidden, so the one between the two panes is handle 1. The
        // drag goes up by 200 pixels, which gives the lower pane more room.
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start - QPoint(0, 200));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start - QPoint(0, 200));
        EXPECT_TRUE(QSettings().contains(quobit::ui::chat_widget::splitter_key));
    }
    const QByteArray stored = QSettings().value(quobit::ui::chat_widget::splitter_key).toByteArray();
    quobit::ui::chat_widget again(*chat, nullptr);
    // The second widget is never shown or resized, so the stored state must have been applied by
    // its constructor for the saved bytes to match.
    EXPECT_EQ(again.get_splitter()->saveState(), stored);
}

// No document is opened here, so the chat has no agent. The action is disabled but keeps its text.
TEST_F(chat_widget_test, no_agent_disables_delete_and_input)
{
    quobit::ui::chat_widget widget(*chat, nullptr);
    EXPECT_FALSE(widget.get_delete_chat_action()->isEnabled());
    EXPECT_FALSE(widget.get_input_widget()->isEnabled());
    EXPECT_TRUE(widget.get_model().get_messages().empty());
    EXPECT_EQ(widget.get_delete_chat_action()->text(), "Delete chat");
}

TEST_F(chat_widget_test, delete_chat_asks_and_yes_starts_a_new_chat)
{
    quobit::document* doc = open_loaded(0);
    // Built after the document was loaded: the panel must take over the agent that is already
    // selected, not just react to a later change.
    quobit::ui::selected_chat_widget panel(*chat, false, nullptr);
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    QAction* action = widget.get_delete_chat_action();
    ASSERT_TRUE(action->isEnabled());
    // A chat that the fake cloud makes on opening starts with two messages, a question and a
    // reply. A size of 2 below therefore means that this history is shown, while a chat started by
    // Delete chat is empty.
    EXPECT_EQ(widget.get_model().get_messages().size(), 2u);

    // The answer must be in the list before the action asks for it. deliver_events then gives
    // posted events a chance to run before the result is checked.
    theme->question_answers.push_back(QMessageBox::No);
    action->trigger();
    support::deliver_events();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].title, "Delete chat");
    EXPECT_EQ(theme->boxes[0].text, "Delete all chat history and start a new chat?");
    EXPECT_EQ(theme->boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // With No as the default, pressing Enter by habit does not throw the history away.
    EXPECT_EQ(theme->boxes[0].default_button, QMessageBox::No);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(widget.get_model().get_messages().size(), 2u);

    theme->question_answers.push_back(QMessageBox::Yes);
    action->trigger();
    support::deliver_events();
    // The state between the Yes and the end of the queued work: the old messages are already gone
    // and the new chat is not there yet, so neither a message nor another delete can be started.
    EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(widget.get_model().get_messages().empty());
    EXPECT_FALSE(widget.get_input_widget()->isEnabled());
    queue.impl().run_pending();
    EXPECT_TRUE(action->isEnabled());
    EXPECT_TRUE(widget.get_input_widget()->isEnabled());
    EXPECT_NE(agent_of(doc), nullptr);
}

TEST_F(chat_widget_test, a_delete_chat_that_fails_says_why_and_keeps_the_chat)
{
    struct row {
        const char* what;
        // A pointer to one of the fake cloud's flags, so that each row can turn on its own refusal
        // and turn it off again after the attempt.
        bool chat_test::chat_cloud::*refusal;
        QString text;
    };
    const row rows[] = {
        {"no new chat", &chat_test::chat_cloud::refuse_new_chats, "Can't delete chat: Too many chats"},
        {"its id not recorded", &chat_test::chat_cloud::refuse_chat_ids, "Can't delete chat: Document is locked"},
    };
    quobit::ui::selected_chat_widget panel(*chat, false, nullptr);
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    quobit::document* doc = open_loaded(0);
    // The agent and the id are taken once, before the loop. The second row is compared with the
    // same values, so it also shows that the first failure left nothing changed.
    quobit::text::text_agent* agent = agent_of(doc);
    const std::string chat_id = dynamic_cast<quobit::loadable_ai_document&>(*doc).get_chat_id();
    for (const row& r : rows) {
        // Emptied for each row, so that box 0 is the question and box 1 the error.
        theme->boxes.clear();
        cloud.*r.refusal = true;
        theme->question_answers.push_back(QMessageBox::Yes);
        widget.get_delete_chat_action()->trigger();
        support::deliver_events();
        queue.impl().run_pending();
        cloud.*r.refusal = false;

        ASSERT_EQ(theme->boxes.size(), 2u) << r.what;
        EXPECT_EQ(theme->boxes[1].kind, support::recording_ui_theme::box_kind::error) << r.what;
        EXPECT_EQ(theme->boxes[1].title, "Chat Error") << r.what;
        EXPECT_EQ(theme->boxes[1].text, r.text) << r.what;
        EXPECT_EQ(theme->boxes[1].parent, &widget) << r.what;
        // The chat as it was.
        EXPECT_EQ(agent_of(doc), agent) << r.what;
        // The document, the shared chat and the entry in the document list each refer to the chat.
        // After a failed delete they must still agree on the old one.
        EXPECT_EQ(chat->get_agent(), agent) << r.what;
        EXPECT_EQ(dynamic_cast<quobit::loadable_ai_document&>(*doc).get_chat_id(), chat_id) << r.what;
        EXPECT_EQ(list->get_items().at(0)->chat_id, chat_id) << r.what;
        EXPECT_EQ(widget.get_model().get_messages().size(), 2u) << r.what;
        EXPECT_TRUE(widget.get_delete_chat_action()->isEnabled()) << r.what;
        EXPECT_TRUE(widget.get_input_widget()->isEnabled()) << r.what;
    }
}

TEST_F(chat_widget_test, panel_follows_selection_and_loading)
{
    quobit::ui::selected_chat_widget panel(*chat, true, nullptr);
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    quobit::document* first = open_loaded(0);
    EXPECT_TRUE(widget.get_input_widget()->isEnabled());
    // Unlike open_loaded, open leaves the loading in the queue, so the widget can be seen in
    // between: the document is selected, but there is no agent and no message yet.
    open(1);
    EXPECT_FALSE(widget.get_input_widget()->isEnabled());
    EXPECT_TRUE(widget.get_model().get_messages().empty());
    queue.impl().run_pending();
    EXPECT_TRUE(widget.get_input_widget()->isEnabled());
    EXPECT_EQ(widget.get_model().get_messages().size(), 2u);
    // No queue run is needed after this: the first document still has its agent, so its chat is
    // usable at once.
    manager->set_selected_document(first);
    EXPECT_TRUE(widget.get_delete_chat_action()->isEnabled());
}

// A whole round through the panel on a real text agent.
TEST_F(chat_widget_test, a_chat_round)
{
    quobit::ui::selected_chat_widget panel(*chat, false, nullptr);
    panel.resize(320, 600);
    panel.show();
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    open_loaded(0);
    QPlainTextEdit* editor = widget.get_input_widget()->get_editor();
    QAction* send = widget.get_input_widget()->get_toolbar()->get_send_action();
    editor->setPlainText("Please check the spelling.");
    ASSERT_TRUE(send->isEnabled());
    send->trigger();
    // The last entry is the indicator. Its text is a single object replacement character, the one
    // QTextDocument puts in place of an embedded object.
    QStringList expected{"0:Hello, can you help me edit this document?",
                         "1:Of course! I am your fake AI assistant. What would you like to do?",
                         "0:Please check the spelling.", "2:" + QString(QChar::ObjectReplacementCharacter)};
    EXPECT_EQ(texts(widget.get_model()), expected);
    // Send stays off until the answer has come.
    EXPECT_FALSE(send->isEnabled());

    queue.impl().run_pending();
    // The answer takes the place of the indicator, so the list keeps its length of four.
    expected.removeLast();
    expected << "1:This is a fake tools response.";
    EXPECT_EQ(texts(widget.get_model()), expected);
    editor->setPlainText("Thanks");
    EXPECT_TRUE(send->isEnabled());
}

// A message sent while the user reads the log further up comes into view, and
// so does the answer to it: the user sees that it went.
TEST_F(chat_widget_test, a_message_sent_with_the_log_scrolled_up_is_brought_into_view)
{
    quobit::ui::selected_chat_widget panel(*chat, false, nullptr);
    panel.resize(320, 400);
    panel.show();
    // The scroll range depends on a real layout at this size, so the window has to be on screen
    // before the log is filled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    quobit::document* doc = open_loaded(0);
    // Thirty answers of about two lines each are far more than a panel 400 pixels high can show,
    // so the log must scroll. They go straight into the agent's log, without the cloud or the
    // queue.
    for (int i = 0; i < 30; ++i)
        agent_of(doc)->get_log().add_message(std::make_unique<quobit::text::agent_response>(
            L"An earlier answer, long enough to take two lines of the log."));
    QCoreApplication::processEvents();
    QScrollBar* bar = widget.get_log_widget()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Puts the user at the very top, as far as possible from where the new message will appear.
    bar->setValue(0);

    widget.get_input_widget()->get_editor()->setPlainText("Is it there?");
    widget.get_input_widget()->get_toolbar()->trigger_send();
    // Checked before the queue runs: the log must jump when the message is sent, not when the
    // answer arrives.
    EXPECT_EQ(bar->value(), bar->maximum());
    const auto& messages = widget.get_model().get_messages();
    ASSERT_GE(messages.size(), 2u);
    // The indicator is the last message at this point, so the one just sent is the second to last.
    const quobit::ui::chat_message& sent = *messages[messages.size() - 2];
    ASSERT_EQ(quobit::ui::get_message_text(sent), "Is it there?");
    // The rectangle is in document coordinates, and subtracting the scroll value turns it into
    // viewport coordinates. With the bar at 1300, a block whose top is at 1500 is drawn 200 pixels
    // below the upper edge. The two checks together require the message's last block to lie wholly
    // inside the viewport.
    const QRectF sent_rect =
        widget.get_model().get_document().documentLayout()->blockBoundingRect(get_last_block(sent));
    EXPECT_GE(sent_rect.top() - bar->value(), 0);
    EXPECT_LE(sent_rect.bottom() - bar->value(), widget.get_log_widget()->viewport()->height());

    queue.impl().run_pending();
    QCoreApplication::processEvents();
    // The reference taken earlier follows the model's list, so back() is now the answer that
    // replaced the indicator.
    EXPECT_EQ(quobit::ui::get_message_text(*messages.back()), "This is a fake tools response.");
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The text of a failed message goes back into the input: its bubble leaves the
// log, so that sending it again shows it once.
TEST_F(chat_widget_test, a_failed_message_sent_again_shows_one_bubble)
{
    quobit::ui::selected_chat_widget panel(*chat, false, nullptr);
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    quobit::document* doc = open_loaded(0);
    QPlainTextEdit* editor = widget.get_input_widget()->get_editor();
    // Kept to compare with the log after the failure, which must look as if nothing had been sent.
    const QStringList before = texts(widget.get_model());
    ASSERT_EQ(before.size(), 2);

    cloud.fail_messages = true;
    editor->setPlainText("Please check the spelling.");
    widget.get_input_widget()->get_toolbar()->trigger_send();
    EXPECT_EQ(texts(widget.get_model()).size(), 4) << "the message and the indicator";
    queue.impl().run_pending();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].text, "Failed to send message: Service unavailable");
    EXPECT_EQ(editor->toPlainText(), "Please check the spelling.");
    EXPECT_EQ(texts(widget.get_model()), before);
    // The agent's log must drop the message too, not just the view. If it stayed there, sending
    // again would end with five messages instead of four.
    EXPECT_EQ(agent_of(doc)->get_log().messages().size(), 2u);

    cloud.fail_messages = false;
    // Nothing is typed here: what goes out is the text that the failure put back into the input.
    widget.get_input_widget()->get_toolbar()->trigger_send();
    queue.impl().run_pending();
    EXPECT_EQ(texts(widget.get_model()),
              before + QStringList({"0:Please check the spelling.", "1:This is a fake tools response."}));
    EXPECT_EQ(agent_of(doc)->get_log().messages().size(), 4u);

    // Another document and back: the log, laid out again from the agent, is the same.
    const QStringList shown = texts(widget.get_model());
    // Switching away and back makes the view rebuild its log from the agent, so a bubble that only
    // the view had removed would show up again here.
    open_loaded(1);
    manager->set_selected_document(doc);
    EXPECT_EQ(texts(widget.get_model()), shown);
}

// The counterpart of the test above. The failed text can't go back into an input that already
// holds something else without destroying it, so the bubble stays in the log instead.
TEST_F(chat_widget_test, a_failed_message_stays_in_the_log_when_another_is_in_the_input)
{
    quobit::ui::selected_chat_widget panel(*chat, false, nullptr);
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    open_loaded(0);
    QPlainTextEdit* editor = widget.get_input_widget()->get_editor();
    cloud.fail_messages = true;
    editor->setPlainText("First");
    widget.get_input_widget()->get_toolbar()->trigger_send();
    // Typed after sending and before the failure arrives, so the input is not empty when the text
    // would be put back.
    editor->setPlainText("Typed meanwhile");
    queue.impl().run_pending();
    EXPECT_EQ(editor->toPlainText(), "Typed meanwhile");
    // Nothing else tells what was sent.
    EXPECT_EQ(texts(widget.get_model()).last(), "0:First");
}

TEST_F(chat_widget_test, closing_the_selected_document_while_busy_is_clean)
{
    quobit::ui::selected_chat_widget panel(*chat, false, nullptr);
    panel.show();
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    quobit::document* first = open_loaded(0);
    quobit::document* second = open_loaded(1);
    manager->set_selected_document(first);
    widget.get_input_widget()->get_editor()->setPlainText("Hello");
    widget.get_input_widget()->get_toolbar()->trigger_send();
    // The answer to "Hello" is still in the queue here. The work that runs later must cope with
    // its document being gone, and must not report an error for it.
    manager->close_document(first, true);
    // The selection moves to the remaining document at once, before the queue runs.
    EXPECT_EQ(chat->get_agent(), agent_of(second));
    queue.impl().run_pending();
    support::deliver_events();
    // The input now serves the second document. Send would stay off if the busy state of the
    // closed one were carried over.
    widget.get_input_widget()->get_editor()->setPlainText("Next");
    EXPECT_TRUE(widget.get_input_widget()->get_toolbar()->get_send_action()->isEnabled());
    EXPECT_TRUE(theme->boxes.empty());
}

// Two things are in the queue together: the answer for the old chat and the making of the new one.
// The late answer must not appear in the new chat, and its busy state must not outlive the old
// one.
TEST_F(chat_widget_test, deleting_the_chat_while_thinking_frees_send)
{
    quobit::ui::selected_chat_widget panel(*chat, false, nullptr);
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    open_loaded(0);
    widget.get_input_widget()->get_editor()->setPlainText("Hello");
    widget.get_input_widget()->get_toolbar()->trigger_send();
    theme->question_answers.push_back(QMessageBox::Yes);
    widget.get_delete_chat_action()->trigger();
    support::deliver_events();
    queue.impl().run_pending();
    widget.get_input_widget()->get_editor()->setPlainText("Again");
    EXPECT_TRUE(widget.get_input_widget()->get_toolbar()->get_send_action()->isEnabled());
    EXPECT_TRUE(widget.get_model().get_messages().empty());
}

// A reset belongs to the document, not to what is on view. The second document shows its own two
// messages meanwhile, and going back must show the empty chat instead of the old history.
TEST_F(chat_widget_test, a_reset_under_way_shows_an_empty_chat_after_switching_back)
{
    quobit::ui::selected_chat_widget panel(*chat, false, nullptr);
    quobit::ui::chat_widget& widget = *panel.get_chat_widget();
    quobit::document* first = open_loaded(0);
    quobit::document* second = open_loaded(1);
    manager->set_selected_document(first);
    theme->question_answers.push_back(QMessageBox::Yes);
    widget.get_delete_chat_action()->trigger();
    support::deliver_events();

    manager->set_selected_document(second);
    EXPECT_EQ(widget.get_model().get_messages().size(), 2u);
    manager->set_selected_document(first);
    EXPECT_TRUE(widget.get_model().get_messages().empty());
    EXPECT_FALSE(widget.get_input_widget()->isEnabled());
    // setPlainText works on a disabled editor too. With text in place, a disabled Send can only
    // come from the reset, not from an empty input.
    widget.get_input_widget()->get_editor()->setPlainText("Hello");
    EXPECT_FALSE(widget.get_input_widget()->get_toolbar()->get_send_action()->isEnabled());
    EXPECT_FALSE(widget.get_delete_chat_action()->isEnabled());

    queue.impl().run_pending();
    EXPECT_TRUE(widget.get_input_widget()->isEnabled());
    // The text set during the reset is still in the input, so Send comes on without further
    // typing.
    EXPECT_TRUE(widget.get_input_widget()->get_toolbar()->get_send_action()->isEnabled());
    EXPECT_TRUE(widget.get_delete_chat_action()->isEnabled());
    EXPECT_TRUE(widget.get_model().get_messages().empty());
}

// The cloud refuses to make chats from the start, so opening a document leads to the page that
// gives the reason. The helpers shorten access to the panel's parts.
class chat_unavailable_test : public chat_widget_test {
protected:
    // The panel member is already built when this body runs. That does no harm, as the flag
    // matters only once a test opens a document.
    chat_unavailable_test() { cloud.fail_chats = true; }

    quobit::ui::chat_widget& widget() { return *panel.get_chat_widget(); }
    quobit::ui::chat_input_widget& input() { return *widget().get_input_widget(); }
    bool send_enabled() { return input().get_toolbar()->get_send_action()->isEnabled(); }
    // isHidden reads the page's own flag, so it works although most of these tests don't show the
    // panel. isVisible would be false for any child of a window that is not shown.
    bool shows_why() { return !widget().get_unavailable_widget()->isHidden(); }
    QString why() { return widget().get_unavailable_widget()->get_error_label()->text(); }
    void send(const QString& text)
    {
        input().get_editor()->setPlainText(text);
        input().get_toolbar()->trigger_send();
    }

    // Built on the chat of the base fixture and destroyed before it, since members of a derived
    // class go first.
    quobit::ui::selected_chat_widget panel{*chat, false, nullptr};
    const QString unavailable = "Can't load AI assistant session: Service unavailable";
};

TEST_F(chat_unavailable_test, the_reason_stands_in_place_of_the_log_and_try_again_makes_the_chat)
{
    quobit::document* doc = open_loaded(0);
    EXPECT_TRUE(shows_why());
    EXPECT_EQ(why(), unavailable);
    EXPECT_EQ(widget().get_unavailable_widget()->get_try_again_button()->text(), "Try again");
    EXPECT_TRUE(widget().get_delete_chat_action()->isEnabled()) << "a new chat is a way out";
    EXPECT_TRUE(input().isEnabled()) << "a message tries again too";
    EXPECT_FALSE(input().get_toolbar()->get_access_button()->isEnabled()) << "no agent to give access to";

    // Another failure: the reason again, and no box.
    widget().get_unavailable_widget()->get_try_again_button()->click();
    // The page goes away as soon as an attempt starts and comes back with its result, so an
    // outdated reason is not on view while work is under way.
    EXPECT_FALSE(shows_why());
    EXPECT_FALSE(input().isEnabled());
    EXPECT_FALSE(widget().get_delete_chat_action()->isEnabled()) << "while the chat is being made";
    queue.impl().run_pending();
    EXPECT_TRUE(shows_why());
    EXPECT_EQ(why(), unavailable);

    cloud.fail_chats = false;
    widget().get_unavailable_widget()->get_try_again_button()->click();
    queue.impl().run_pending();
    EXPECT_FALSE(shows_why());
    EXPECT_EQ(widget().get_model().get_messages().size(), 2u);
    EXPECT_TRUE(input().isEnabled());
    EXPECT_TRUE(widget().get_delete_chat_action()->isEnabled());
    EXPECT_NE(agent_of(doc), nullptr);
    // Neither the failed load nor the failed retry opened a box: the page itself tells the reason.
    EXPECT_TRUE(theme->boxes.empty());
}

// A reason with a long path in it (a deep settings folder) asks for no more
// width than a short one: the dock is not widened past the editor beside it.
TEST(chat_unavailable_widget_test, a_reason_with_a_long_path_asks_for_no_more_width)
{
    quobit::ui::chat_unavailable_widget page(nullptr);
    page.set_error("Can't open AI assistant session: it is open in another Pelkora window");
    const int short_width = page.minimumSizeHint().width();
    // The 400 letters have no space between them, so word wrap finds no place to break. A label
    // that merely wraps at words would ask for the width of the whole run.
    const QString path = "/home/user/" + QString(400, QLatin1Char('x')) + "/chat.locks";
    page.set_error("Can't open AI assistant session: its lock can't be taken in \"" + path + "\"");
    EXPECT_LE(page.minimumSizeHint().width(), short_width);
    EXPECT_TRUE(page.get_error_label()->text().contains(path)) << "told whole, for copying";
}

TEST_F(chat_unavailable_test, a_message_tries_again_and_goes_to_the_chat_that_comes_of_it)
{
    quobit::document* doc = open_loaded(0);
    // The input is enabled although there is no chat, so it is only the missing text that keeps
    // Send off.
    EXPECT_FALSE(send_enabled());
    input().get_editor()->setPlainText("Hello");
    EXPECT_TRUE(send_enabled());

    // Still unavailable: the message comes back, with the reason in a box.
    send("Hello");
    // The text leaves the input when it is sent and is held until the attempt ends. A failure puts
    // it back, as the checks after the queue run show.
    EXPECT_EQ(input().get_editor()->toPlainText(), "");
    EXPECT_FALSE(send_enabled());
    EXPECT_FALSE(shows_why());
    queue.impl().run_pending();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].title, "Chat Error");
    // The box repeats the page's reason after a prefix of its own, so the user learns both that
    // the message did not go and why.
    EXPECT_EQ(theme->boxes[0].text, "Failed to send message: " + unavailable);
    EXPECT_EQ(input().get_editor()->toPlainText(), "Hello");
    EXPECT_TRUE(shows_why());
    EXPECT_TRUE(send_enabled());

    cloud.fail_chats = false;
    // Sends the text that the failure put back, rather than setting it again.
    input().get_toolbar()->trigger_send();
    EXPECT_EQ(input().get_editor()->toPlainText(), "");
    queue.impl().run_pending();
    EXPECT_FALSE(shows_why());
    // The message stands after the two messages the new chat opens with, because it waited for
    // that chat. "Hello" appears once: the first, failed attempt left no bubble.
    EXPECT_EQ(texts(widget().get_model()),
              (QStringList{"0:Hello, can you help me edit this document?",
                           "1:Of course! I am your fake AI assistant. What would you like to do?", "0:Hello",
                           "1:This is a fake tools response."}));
    EXPECT_EQ(agent_of(doc)->get_log().messages().size(), 4u);
    // Still the one box of the first attempt.
    EXPECT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(input().get_editor()->toPlainText(), "");
}

TEST_F(chat_unavailable_test, a_message_waiting_for_a_chat_comes_back_when_the_user_looks_elsewhere)
{
    quobit::document* first = open_loaded(0);
    open_loaded(1);
    manager->set_selected_document(first);
    cloud.fail_chats = false;
    // The first document has no chat yet, so the message starts an attempt and waits for it.
    send("For the first");
    // Another document, selected before the attempt has ended.
    open_loaded(2);
    // One input serves the whole panel. The text comes back to it while the third document is
    // selected, and the user decides where it goes. It is not sent to the first document's chat
    // behind their back.
    EXPECT_EQ(input().get_editor()->toPlainText(), "For the first");
    EXPECT_TRUE(send_enabled());

    manager->set_selected_document(first);
    ASSERT_NE(agent_of(first), nullptr) << "the attempt went on";
    // Just the two messages the chat opens with.
    EXPECT_EQ(agent_of(first)->get_log().messages().size(), 2u) << "nothing sent to it";
    EXPECT_TRUE(theme->boxes.empty());
}

// A stored chat whose log can never be read (every read fails with HTTP 500):
// trying again reads the same log, so a new chat is the way out.
TEST_F(chat_unavailable_test, a_chat_that_can_never_be_read_gives_way_to_a_new_one)
{
    // A different failure from the fixture's: chats can be made and have an id, but reading their
    // log fails. A retry therefore meets the same stored chat again.
    cloud.fail_chats = false;
    cloud.fail_chat_logs = true;
    quobit::document* doc = open_loaded(0);
    auto& loadable = dynamic_cast<quobit::loadable_ai_document&>(*doc);
    // Kept to tell the two answers apart: after No the document must still have this id, after Yes
    // a different one.
    const std::string old_chat = loadable.get_chat_id();
    ASSERT_FALSE(old_chat.empty());
    quobit::ui::chat_unavailable_widget& page = *widget().get_unavailable_widget();
    EXPECT_TRUE(shows_why());
    EXPECT_EQ(why(), "Can't load AI assistant session: Internal server error");
    EXPECT_EQ(page.get_new_chat_button()->text(), "Start new chat");
    EXPECT_TRUE(widget().get_delete_chat_action()->isEnabled());

    page.get_try_again_button()->click();
    queue.impl().run_pending();
    EXPECT_TRUE(shows_why()) << "the same log, the same failure";
    EXPECT_EQ(agent_of(doc), nullptr);

    // The same question as Delete chat; No leaves the page as it is.
    theme->question_answers.push_back(QMessageBox::No);
    page.get_new_chat_button()->click();
    support::deliver_events();
    queue.impl().run_pending();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].title, "Delete chat");
    EXPECT_EQ(theme->boxes[0].text, "Delete all chat history and start a new chat?");
    EXPECT_TRUE(shows_why());
    EXPECT_EQ(loadable.get_chat_id(), old_chat);

    theme->question_answers.push_back(QMessageBox::Yes);
    page.get_new_chat_button()->click();
    support::deliver_events();
    EXPECT_FALSE(widget().get_delete_chat_action()->isEnabled());
    // fail_chat_logs is still on, so the new chat has to become usable without a successful read
    // of a log.
    queue.impl().run_pending();
    ASSERT_NE(agent_of(doc), nullptr);
    EXPECT_EQ(chat->get_agent(), agent_of(doc));
    EXPECT_FALSE(shows_why());
    EXPECT_NE(loadable.get_chat_id(), old_chat);
    EXPECT_EQ(list->get_items().at(0)->chat_id, loadable.get_chat_id()) << "stored with the document";
    EXPECT_TRUE(widget().get_delete_chat_action()->isEnabled());
    EXPECT_TRUE(widget().get_model().get_messages().empty());

    send("Hello");
    queue.impl().run_pending();
    EXPECT_EQ(texts(widget().get_model()), (QStringList{"0:Hello", "1:This is a fake tools response."}));
    // The two boxes are the questions answered with No and with Yes.
    EXPECT_EQ(theme->boxes.size(), 2u) << "no error";
}

// The first message to a chat that could not be made starts it again: the
// input keeps the keyboard focus meanwhile, whether the chat comes or not.
TEST_F(chat_unavailable_test, the_input_keeps_the_focus_while_a_message_waits_for_the_chat)
{
    for (const bool chat_comes : {false, true}) {
        SCOPED_TRACE(chat_comes ? "the chat comes" : "the chat fails again");
        // Each round shows a panel of its own, because keyboard focus needs an active window and
        // the fixture's panel is not shown here.
        quobit::ui::selected_chat_widget window(*chat, false, nullptr);
        open_loaded(0);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        quobit::ui::chat_input_widget& in = *window.get_chat_widget()->get_input_widget();
        QPlainTextEdit* editor = in.get_editor();
        editor->setFocus();
        ASSERT_TRUE(editor->hasFocus());

        // Set only after the document was opened with chats failing. Both rounds thus start
        // without a chat, and only the attempt that the message sets off differs.
        cloud.fail_chats = !chat_comes;
        QTest::keyClicks(editor, "Hello");
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt takes the focus away from a widget that is disabled, so simply switching the editor
        // off while the message waits would fail here.
        EXPECT_TRUE(editor->hasFocus());
        queue.impl().run_pending();
        support::deliver_events();
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(editor->toPlainText(), chat_comes ? "" : "Hello");
        // The keys go to whichever widget has the focus, as a user's would. End moves the cursor
        // behind any text that was put back: "Hello" becomes "Hello again", where a cursor left at
        // the start would give " againHello".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), " again");
        EXPECT_EQ(editor->toPlainText(), chat_comes ? " again" : "Hello again");

        // Restores the starting point for the next round: the document is closed and chats fail
        // again, so opening it leads back to the page.
        manager->close_document(manager->get_selected_document(), true);
        cloud.fail_chats = true;
        theme->boxes.clear();
    }
}

// A server's message of megabytes, laid out whole, would hold the window for
// seconds: the page shows the start of it.
TEST_F(chat_unavailable_test, a_reason_of_megabytes_is_cut_for_the_page)
{
    cloud.fail_chats = false;
    cloud.fail_chat_logs = true;
    cloud.chat_log_error = std::wstring(1'600'000, L'e');
    panel.resize(320, 600);
    panel.show();
    open_loaded(0);
    ASSERT_TRUE(shows_why());
    const QString full = "Can't load AI assistant session: " + QString(1'600'000, 'e');
    // The limit of 2000 characters counts the introduction too: its 33 characters leave room for
    // 1967 of the server's. One ellipsis is added after the cut, which makes 2001 in all.
    EXPECT_EQ(why(), full.left(2000) + QChar(0x2026));
    // grab draws the panel, so the text is really laid out and not just stored in the label.
    EXPECT_FALSE(panel.grab().isNull());
}

TEST_F(chat_unavailable_test, screenshot)
{
    QMainWindow window;
    // Created without a parent: addDockWidget hands the dock to the window, which deletes it.
    auto* dock = new quobit::ui::selected_chat_dock_widget(*chat, nullptr);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.setCentralWidget(new QWidget);
    open_loaded(0);
    window.resize(500, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    // Saving a pixmap does not create missing folders, so the folder has to exist first.
    QDir().mkpath(support::screenshot_dir());
    const QString path = support::screenshot_dir() + "/chat_dock_unavailable.png";
    EXPECT_TRUE(dock->grab().save(path)) << path.toStdString();
}

// Another window of the program (another program over the same settings)
// has the document's chat: the page says so and that the chat comes once that
// window lets it go, and offers no new chat, which would take the chat away
// from the user there.
class chat_elsewhere_test : public chat_unavailable_test {
protected:
    // The base constructor has already made chats fail, so that is undone here. Both storages get
    // the same lock folder, which is how one program can find out that the other has a chat.
    chat_elsewhere_test()
    {
        cloud.fail_chats = false;
        keep_owed_calls = true;
        settings.set_lock_folder(locks.path().toStdString());
        other_program.set_lock_folder(locks.path().toStdString());
    }

    // Declared before other_program, so the folder is still there when that storage is destroyed.
    QTemporaryDir locks;
    quobit::test::in_memory_settings_storage other_program;
    const QString elsewhere = "Can't open AI assistant session: it is open in another Pelkora window";
};

TEST_F(chat_elsewhere_test, the_chat_of_another_window_is_waited_for_and_comes_once_it_is_let_go)
{
    const std::string chat_id = list->get_items().at(0)->chat_id;
    ASSERT_FALSE(chat_id.empty());
    // The other program has the chat for as long as this object lives. It must be taken before the
    // document is opened, or this window would get the chat first.
    auto held = quobit::owned_chats::take(other_program, chat_id);
    ASSERT_NE(held, nullptr);
    quobit::document* doc = open_loaded(0);
    quobit::ui::chat_unavailable_widget& page = *widget().get_unavailable_widget();
    EXPECT_TRUE(shows_why());
    EXPECT_EQ(why(), elsewhere);
    EXPECT_FALSE(page.get_elsewhere_label()->isHidden());
    EXPECT_EQ(page.get_elsewhere_label()->text(), "It comes here once the document is closed in the other window.");
    EXPECT_TRUE(page.get_new_chat_button()->isHidden());
    EXPECT_FALSE(page.get_try_again_button()->isHidden());
    // The other failures leave this action on as a way out. Here it must be off together with the
    // page's button, since it too would start a new chat.
    EXPECT_FALSE(widget().get_delete_chat_action()->isEnabled());
    EXPECT_TRUE(input().isEnabled()) << "a message tries again";

    panel.resize(320, 600);
    panel.show();
    QCoreApplication::processEvents();
    QDir().mkpath(support::screenshot_dir());
    EXPECT_TRUE(panel.grab().save(support::screenshot_dir() + "/chat_dock_elsewhere.png"));

    send("Hello");
    // The message sets off another attempt, which meets the same hold: the text comes back and the
    // box names the reason.
    queue.impl().run_pending();
    ASSERT_EQ(theme->boxes.size(), 1u);
    EXPECT_EQ(theme->boxes[0].text, "Failed to send message: " + elsewhere);
    EXPECT_EQ(input().get_editor()->toPlainText(), "Hello");
    EXPECT_TRUE(shows_why());

    // Nobody clicks or sends anything from here on. The document looks at the lock again at
    // intervals, so moving the queue's clock on by one interval is enough for the chat to come.
    held.reset();
    queue.impl().advance(quobit::loadable_ai_document::elsewhere_check_interval);
    EXPECT_FALSE(shows_why());
    ASSERT_NE(agent_of(doc), nullptr);
    EXPECT_EQ(widget().get_model().get_messages().size(), 2u) << "the chat's history";
    EXPECT_TRUE(widget().get_delete_chat_action()->isEnabled());
    // Taking the chat from the other side now gives null, which shows that this window holds it
    // and does not merely display it.
    EXPECT_EQ(quobit::owned_chats::take(other_program, chat_id), nullptr) << "now this window's";

    // A chat that fails for another reason offers a new chat again.
    manager->close_document(doc, true);
    cloud.fail_chats = true;
    open_loaded(0);
    EXPECT_TRUE(shows_why());
    // The page is the same object that showed the other state before, so both the button and the
    // label have to be switched back.
    EXPECT_FALSE(page.get_new_chat_button()->isHidden());
    EXPECT_TRUE(page.get_elsewhere_label()->isHidden());
}

TEST_F(chat_widget_test, dock_title_bar_and_screenshot)
{
    QMainWindow window;
    auto* dock_ptr = new quobit::ui::selected_chat_dock_widget(*chat, nullptr);
    auto& dock = *dock_ptr;
    window.addDockWidget(Qt::RightDockWidgetArea, dock_ptr);
    window.setCentralWidget(new QWidget);
    EXPECT_EQ(dock.objectName(), "ui/selected_chat_dock_widget");
    EXPECT_EQ(dock.windowTitle(), "Chat");
    quobit::document* doc = open_loaded(0);
    quobit::text::text_agent* agent = agent_of(doc);
    window.resize(500, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_NE(dock.titleBarWidget(), nullptr);
    auto* title_bar = dock.titleBarWidget()->findChild<QToolBar*>();
    ASSERT_NE(title_bar, nullptr);
    QStringList buttons;
    // Actions without a text, such as separators, are skipped, so that the comparison covers just
    // the named buttons and their order.
    for (QAction* a : title_bar->actions())
        if (!a->text().isEmpty())
            buttons << a->text();
    EXPECT_EQ(buttons, (QStringList{"Delete chat", "Close"}));

    auto* input = dock.get_selected_chat_widget()->get_chat_widget()->get_input_widget();
    // The line break puts a message of two lines into the picture.
    input->get_editor()->setPlainText("Can you make the\nintroduction shorter?");
    input->get_toolbar()->trigger_send();
    queue.impl().run_pending();
    input->get_editor()->setPlainText("And check the spelling, please.");
    input->get_toolbar()->trigger_send();
    // The second answer is deliberately left in the queue, so that the picture shows a finished
    // round, a message still waiting and text in the input together.
    ASSERT_TRUE(agent->is_busy());
    input->get_editor()->setPlainText("Thanks!");
    QCoreApplication::processEvents();

    QDir().mkpath(support::screenshot_dir());
    const QString path = support::screenshot_dir() + "/chat_dock.png";
    EXPECT_TRUE(dock.grab().save(path)) << path.toStdString();
    // Lets the waiting answer arrive while the window and the document still exist.
    queue.impl().run_pending();
}

} // namespace
