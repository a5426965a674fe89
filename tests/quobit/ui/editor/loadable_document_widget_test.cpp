/*
 * Takes a document's page through waiting, success and failure by calling finish() or fail() on a
 * scripted document and then looking at content(). The new page is in place as soon as those calls
 * return, while the end of the old page, the kept keys and the focus are looked at after
 * deliver_events(). Tests of the focus first wait for the window to be active, since a widget has
 * the keyboard focus only in the active window. Where the user may be typing somewhere else,
 * loading_page_window puts other fields around the loading page.
 */
#include "quobit/ui/editor/loadable_document_widget.h"

#include "quobit/ui/editor/loadable_document_widget_error.h"
#include "quobit/ui/editor/loadable_document_widget_placeholder.h"
#include "quobit/ui/widgets/circular_spinner_widget.h"
#include "quobit/ui/widgets/elided_label.h"
#include "quobit/ui/widgets/ui_theme.h"

#include "support/build_tree_paths.h"
#include "support/manual_event_queue.h"
#include "support/scripted_documents.h"
#include "support/ui/recording_ui_theme.h"
#include "utf/qt_conversion.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace quobit::ui::test {
namespace {

// A label that shows a pixmap is left out, so an icon doesn't count as an empty text. Tests
// compare the whole list, so an extra label or another order of the labels fails them too.
std::vector<QString> label_texts(const QWidget& page)
{
    std::vector<QString> texts;
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (label->pixmap().isNull())
            texts.push_back(label->text());
    return texts;
}

// The document is a member and the widget is made on demand, so a test can finish or fail the load
// before or after the widget exists. Members are declared in the order in which they need each
// other: the log for the script, the script and the queue for the document, and the widget last.
class loadable_document_widget_test : public ::testing::Test {
protected:
    void SetUp() override { support::recording_ui_theme::install(); }

    void TearDown() override
    {
        // The widget goes while the document it was given still exists. The events delivered next
        // run what is still posted, such as deferred deletions, so that nothing is left over for
        // the next test.
        widget.reset();
        support::deliver_events();
    }

    // Call it after finish() or fail() to test a widget that meets a load already over, or before
    // them to test the change of pages.
    void make_widget()
    {
        widget = std::make_unique<loadable_document_widget>(
            [this](quobit::document& d) -> QWidget* {
                // Keeps the documents that a page was asked for, so tests can tell that the loaded
                // document was passed, not the loading one, and that a failed load asks for no
                // page.
                made_for.push_back(&d);
                auto* page = new QLineEdit;
                // The name tells this page from the placeholder and the error page.
                page->setObjectName("loaded page");
                return page;
            },
            loadable, nullptr);
    }

    // Makes a new document at each call, because finish() takes over the one it is given.
    std::unique_ptr<quobit::document> real_document()
    {
        return std::make_unique<support::scripted_file_document>(script, "Notes.txt", L"Notes.txt");
    }

    support::manual_event_queue queue;
    std::vector<std::wstring> log;
    support::document_script script{log};
    support::scripted_loadable_document loadable{script, L"Notes.txt", queue};
    std::vector<quobit::document*> made_for;
    std::unique_ptr<loadable_document_widget> widget;
};

// A window with a menu bar, a field and a stack of two pages: another page
// and the loading page of `document`, whose loaded page is a line edit.
struct loading_page_window {
    // Builds the window and asks for its activation, but doesn't wait for it: callers wait with
    // qWaitForWindowActive before they set the focus. `loading_shown` picks the page of the stack
    // that is current when the load ends.
    explicit loading_page_window(quobit::loadable_document& document, bool loading_shown)
    {
        auto* layout = new QVBoxLayout(&window);
        menu_bar = new QMenuBar(&window);
        menu_bar->addMenu("File");
        layout->setMenuBar(menu_bar);
        beside = new QLineEdit(&window);
        layout->addWidget(beside);
        stack = new QStackedWidget(&window);
        layout->addWidget(stack);
        other = new QLineEdit;
        stack->addWidget(other);
        loading = new loadable_document_widget([](quobit::document&) -> QWidget* { return new QLineEdit; }, document,
                                               nullptr);
        stack->addWidget(loading);
        // The two pages are of different classes, so one side is cast to give the conditional a
        // common type.
        stack->setCurrentWidget(loading_shown ? static_cast<QWidget*>(loading) : other);
        window.show();
        window.activateWindow();
    }

    // Owns the widgets below through Qt's parent links, so the pointers are valid just as long as
    // this struct lives.
    QWidget window;
    QMenuBar* menu_bar = nullptr;
    QLineEdit* beside = nullptr;
    QStackedWidget* stack = nullptr;
    QLineEdit* other = nullptr;
    loadable_document_widget* loading = nullptr;
};

// The document is left loading, so what is checked is the page the widget builds in its
// constructor, before any event is delivered.
TEST_F(loadable_document_widget_test, while_loading_a_spinner_and_the_name)
{
    make_widget();
    auto* page = dynamic_cast<loadable_document_widget_placeholder*>(widget->content());
    ASSERT_NE(page, nullptr);
    // The single text also shows that the spinner page has no other label with words.
    EXPECT_EQ(label_texts(*page), (std::vector<QString>{"Loading document Notes.txt..."}));
    EXPECT_EQ(page->findChild<QLabel*>()->font().pixelSize(), ui_theme::instance().heading_font().pixelSize());
    auto* spinner = page->findChild<circular_spinner_widget*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->minimumSize(), QSize(64, 64));
    EXPECT_EQ(spinner->line_width(), 10);
    EXPECT_EQ(&widget->document(), &loadable);
}

// Goes through three widths in one window: 1000, where the start and the end of the name still
// fit, 200, where even the fixed words don't, and one wide enough for everything.
TEST_F(loadable_document_widget_test, a_long_name_is_elided_in_the_middle_and_does_not_widen_the_page)
{
    std::wstring name;
    // The phrase has 44 characters, so five rounds give 220. Cut to 196 and with ".txt" added, the
    // name has exactly 200 and ends in a known extension that the elided text must still show.
    while (name.size() < 200)
        name += L"Minutes of the yearly meeting of the board, ";
    name.resize(196);
    name += L".txt";
    support::scripted_loadable_document document{script, name, queue};
    // The load never ends in this test, so the function that would make the loaded page can return
    // null.
    loadable_document_widget page([](quobit::document&) { return nullptr; }, document, nullptr);
    auto* heading = page.findChild<elided_label*>();
    ASSERT_NE(heading, nullptr);
    const QString full = "Loading document " + utf::to_qstring(name) + "...";
    EXPECT_EQ(heading->full_text(), full);
    EXPECT_EQ(heading->toolTip(), utf::to_qstring(name));
    // If the whole heading fitted in 1000 pixels, nothing would be elided and the checks below
    // would fail for the wrong reason.
    ASSERT_GT(heading->fontMetrics().horizontalAdvance(full), 1000) << "the name must not fit for this test";

    page.resize(1000, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    support::deliver_events();
    EXPECT_EQ(page.width(), 1000);
    // The label must not ask for the width of its full text, or the layout would force the page to
    // be wider than the size it was given.
    EXPECT_LT(page.minimumSizeHint().width(), 1000);
    const QString shown = heading->text();
    EXPECT_TRUE(shown.startsWith("Loading document Minutes")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".txt...")) << shown.toStdString();
    // The three dots that end the heading are plain full stops, so the single character U+2026 is
    // what shows that text was left out.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(shown), heading->width());
    EXPECT_LE(heading->geometry().right(), page.width());
    QDir().mkpath(support::screenshot_dir());
    EXPECT_TRUE(page.grab().save(support::screenshot_dir() + "/loading_page_long_name.png"));

    // Narrower than "Loading document ...", the whole heading is elided.
    page.resize(200, 600);
    support::deliver_events();
    EXPECT_EQ(page.width(), 200);
    // At this width the fixed words are shortened as well: some of the start is left, but no
    // longer all of "Loading document ".
    EXPECT_TRUE(heading->text().startsWith("Lo")) << heading->text().toStdString();
    EXPECT_TRUE(heading->text().contains(QChar(0x2026)));
    EXPECT_FALSE(heading->text().startsWith("Loading document ")) << heading->text().toStdString();
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->width());

    // With room again, the whole heading shows.
    page.resize(heading->sizeHint().width() + 100, 600);
    support::deliver_events();
    // After two narrower widths the text is complete again, so it's elided from the full heading
    // each time and not from what was shown last.
    EXPECT_EQ(heading->text(), full);
}

// Checks the order of the change: the new page is there when finish() returns, while the old one
// lives on until events are delivered.
TEST_F(loadable_document_widget_test, the_loaded_document_replaces_the_placeholder_and_gets_the_focus)
{
    make_widget();
    widget->show();
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    // The user waits on the loading page.
    widget->setFocus(Qt::MouseFocusReason);
    // A QPointer becomes null when its widget is deleted, so the deletion can be seen without
    // touching a dead object.
    QPointer<QWidget> placeholder = widget->content();
    loadable.finish(real_document());
    ASSERT_EQ(made_for.size(), 1u);
    EXPECT_EQ(made_for[0], loadable.get_loaded_document());
    ASSERT_NE(widget->content(), nullptr);
    EXPECT_EQ(widget->content()->objectName(), QString("loaded page"));
    EXPECT_FALSE(placeholder.isNull()) << "deleted later, not at once";
    support::deliver_events();
    EXPECT_TRUE(placeholder.isNull());
    EXPECT_TRUE(widget->content()->hasFocus());
}

// No placeholder may be left among the children, which would mean that the widget had built the
// loading page first and put the loaded one over it.
TEST_F(loadable_document_widget_test, a_document_loaded_before_the_widget_shows_its_page_at_once_with_focus)
{
    loadable.finish(real_document());
    make_widget();
    ASSERT_NE(widget->content(), nullptr);
    EXPECT_EQ(widget->content()->objectName(), QString("loaded page"));
    widget->show();
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    support::deliver_events();
    EXPECT_TRUE(widget->content()->hasFocus());
    EXPECT_TRUE(widget->findChildren<loadable_document_widget_placeholder*>().isEmpty());
}

// The loaded page takes the keyboard only from the loading page itself, and
// only while that page is on screen: the user may be typing elsewhere.
TEST_F(loadable_document_widget_test, the_loaded_page_takes_the_focus_only_from_the_shown_loading_page)
{
    // Where the keyboard focus is when the load ends. Each case gets its own document and window,
    // so none starts with the focus or the text of the one before.
    enum class focus_on { loading_page, field_beside, other_page, menu_bar };
    const struct {
        const char* name;
        focus_on focus;
        bool loaded_page_gets_focus;
    } cases[] = {
        {"waiting on the loading page", focus_on::loading_page, true},
        {"typing beside the pages", focus_on::field_beside, false},
        {"typing on the other page of the stack", focus_on::other_page, false},
        {"back from a menu closed with Escape", focus_on::menu_bar, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::scripted_loadable_document document{script, L"Notes.txt", queue};
        // Only the case of the other page starts with the loading page hidden, so there the load
        // ends while its page is off screen.
        loading_page_window shown(document, c.focus != focus_on::other_page);
        // The names must stand in the order of the tuple: `beside` and `other` have the same type,
        // so swapping them would still compile.
        auto [menu_bar, beside, stack, other, loading] =
            std::tuple(shown.menu_bar, shown.beside, shown.stack, shown.other, shown.loading);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
        QWidget* typing_in = c.focus == focus_on::loading_page ? static_cast<QWidget*>(loading)
            : c.focus == focus_on::field_beside                ? static_cast<QWidget*>(beside)
            : c.focus == focus_on::menu_bar                    ? static_cast<QWidget*>(menu_bar)
                                                               : static_cast<QWidget*>(other);
        // A menu bar that holds the focus stands for a menu just closed. The user isn't typing in
        // a field then, so the loaded page may take the keyboard.
        typing_in->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(typing_in->hasFocus());

        document.finish(real_document());
        support::deliver_events();
        QWidget* loaded = loading->content();
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->hasFocus(), c.loaded_page_gets_focus);
        // In the cases that expect no focus, `typing_in` is a line edit, which the cast below
        // relies on. A menu bar would give null there.
        if (!c.loaded_page_gets_focus) {
            EXPECT_TRUE(typing_in->hasFocus());
            // Sent to whatever has the focus, as a keyboard would, so a loaded page that had taken
            // it would show "abc" in its own text.
            QTest::keyClicks(QApplication::focusWidget(), "abc");
            EXPECT_EQ(qobject_cast<QLineEdit*>(typing_in)->text(), "abc");
            EXPECT_EQ(qobject_cast<QLineEdit*>(loaded)->text(), "");
        }
        if (c.focus == focus_on::other_page) {
            // Showing the page later hands it the focus of the page left.
            stack->setCurrentWidget(loading);
            EXPECT_TRUE(loaded->hasFocus());
        }
    }
}

// Keys typed on the loading page (right after a new tab, while the window
// was busy) reach the loaded page in order once it takes the keyboard, not
// nowhere; keys that the loaded page refuses later are not kept.
TEST_F(loadable_document_widget_test, keys_typed_while_it_loads_reach_the_loaded_page_in_order)
{
    // Types at three moments: before the load ends, after finish() but before events are
    // delivered, and once the loaded page has the focus. The three parts must join to "typed
    // early, then on" with nothing lost, doubled or swapped.
    support::scripted_loadable_document document{script, L"Notes.txt", queue};
    auto* loading =
        new loadable_document_widget([](quobit::document&) -> QWidget* { return new QLineEdit; }, document, nullptr);
    // The page has no parent, so this owner deletes it. Being declared after `document`, it goes
    // first, while the document still exists.
    const std::unique_ptr<QWidget> owner(loading);
    loading->show();
    loading->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(loading));
    loading->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(loading, "typed ");
    document.finish(real_document());
    // Sent to the loading page itself although its content has already changed, since the focus
    // has yet to move.
    QTest::keyClicks(loading, "early");
    support::deliver_events();
    auto* loaded = qobject_cast<QLineEdit*>(loading->content());
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->hasFocus());
    // Goes to the widget that has the focus by now, so this part arrives as ordinary typing.
    QTest::keyClicks(QApplication::focusWidget(), ", then on");
    EXPECT_EQ(loaded->text(), "typed early, then on");
    // A key the loaded page leaves unanswered comes up to the loading page.
    QTest::keyClick(loaded, Qt::Key_F20);
    support::deliver_events();
    EXPECT_EQ(loaded->text(), "typed early, then on");
}

// What the user gave at the loading page (keys, and a command chosen for its
// document) reaches the loaded page in order also when the page is not shown
// or not in the focus by the time the text is there: the user looked at
// another page meanwhile. The focus stays where the user is.
TEST_F(loadable_document_widget_test, what_was_given_at_the_page_reaches_the_loaded_page_wherever_the_user_is_then)
{
    // The three places differ in whether the loading page is shown and whether it has the focus
    // when the load ends. What was typed must arrive in all of them, while the focus goes to the
    // loaded page just in the first.
    enum class then { still_there, other_page_shown, back_without_focus };
    const struct {
        const char* name;
        then where;
    } cases[] = {
        {"still on the loading page", then::still_there},
        {"another page shown as it loads", then::other_page_shown},
        {"shown again, the focus left elsewhere", then::back_without_focus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::scripted_loadable_document document{script, L"Notes.txt", queue};
        loading_page_window shown(document, true);
        auto [beside, stack, other, loading] = std::tuple(shown.beside, shown.stack, shown.other, shown.loading);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
        loading->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(loading->hasFocus());

        QTest::keyClicks(loading, "ab");
        QAction save("Save");
        quobit::document* ran_for = nullptr;
        QString text_when_run;
        // The command is given between "ab" and "cd". Run in its turn, it finds "ab" in the loaded
        // page, and "cd" follows to make "abcd". Run too early it would see an empty text, and too
        // late "abcd".
        ASSERT_TRUE(loadable_document_widget::keep_command(document, save, [&] {
            // Read while the command runs, because this document is set for the time of the replay
            // and is null again afterwards, as checked below.
            ran_for = loadable_document_widget::kept_inputs_document();
            text_when_run = qobject_cast<QLineEdit*>(loading->content())->text();
        }));
        QTest::keyClicks(loading, "cd");
        QWidget* focus_then = loading;
        // Both other cases leave for the other page first. The last one then returns to the
        // loading page but puts the focus in the field beside it, so the page is shown without
        // having the keyboard.
        if (c.where != then::still_there) {
            stack->setCurrentWidget(other);
            other->setFocus(Qt::MouseFocusReason);
            focus_then = other;
        }
        if (c.where == then::back_without_focus) {
            stack->setCurrentWidget(loading);
            beside->setFocus(Qt::MouseFocusReason);
            focus_then = beside;
        }

        document.finish(real_document());
        support::deliver_events();
        auto* loaded = qobject_cast<QLineEdit*>(loading->content());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->text(), "abcd");
        EXPECT_EQ(text_when_run, "ab") << "the command acts after the keys typed before it";
        EXPECT_EQ(ran_for, &document) << "and on the document of the page, whichever is selected";
        EXPECT_EQ(loadable_document_widget::kept_inputs_document(), nullptr);
        if (c.where == then::still_there)
            EXPECT_TRUE(loaded->hasFocus());
        else
            EXPECT_TRUE(focus_then->hasFocus()) << "the focus stays where the user is";
        // Neither field got a replayed key, even where it had the focus during the replay.
        EXPECT_EQ(other->text(), "");
        EXPECT_EQ(beside->text(), "");
        EXPECT_FALSE(loadable_document_widget::keep_command(document, save, [] {}))
            << "nothing is kept once the loaded page stands for the loading one";
    }
}

// A command chosen for a document is kept only by a page of that document
// that still keeps what is given to it.
TEST_F(loadable_document_widget_test, a_command_is_kept_only_by_a_page_that_keeps_for_its_document)
{
    // Two pages wait for two different documents, so a command has to find the page of its own.
    // The failing one accepts a command before it fails and refuses the same command after, which
    // makes the failure the one difference.
    support::scripted_loadable_document failing{script, L"Gone.txt", queue};
    make_widget();
    loadable_document_widget failed([](quobit::document&) { return nullptr; }, failing, nullptr);
    QAction save("Save");
    int ran = 0;
    const auto run = [&ran] { ++ran; };
    EXPECT_TRUE(loadable_document_widget::keep_command(loadable, save, run));
    EXPECT_TRUE(loadable_document_widget::keep_command(failing, save, run));
    failing.fail(L"gone");
    EXPECT_FALSE(loadable_document_widget::keep_command(failing, save, run)) << "no text will come";
    support::scripted_loadable_document unseen{script, L"Unseen.txt", queue};
    // This document is loading too, but no widget was made for it, so there is nowhere to keep the
    // command.
    EXPECT_FALSE(loadable_document_widget::keep_command(unseen, save, run)) << "no page of its own";
    // Keeping a command doesn't run it, and neither a failed load nor a refusal does: the first
    // document never finishes here.
    EXPECT_EQ(ran, 0);
}

// The load fails while the placeholder is shown, so the error page has to replace it, and it's
// there without events being delivered.
TEST_F(loadable_document_widget_test, a_failure_shows_icon_title_and_error)
{
    make_widget();
    loadable.fail(L"The file is not valid UTF-8.");
    auto* page = dynamic_cast<loadable_document_widget_error*>(widget->content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(label_texts(*page), (std::vector<QString>{"Failed to load document", "The file is not valid UTF-8."}));
    int icons = 0;
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) {
            ++icons;
            EXPECT_EQ(label->pixmap().size(), QSize(64, 64));
        } else {
            // The words can be selected with the mouse, so a user can copy the error.
            EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
    }
    EXPECT_EQ(icons, 1);
    // The error's own text is the last label, as the list above shows. It may be long, so it has
    // to wrap instead of widening the page.
    EXPECT_TRUE(page->findChildren<QLabel*>().back()->wordWrap());
    EXPECT_TRUE(made_for.empty());
}

// Here the widget meets the failure in its constructor, with no later signal to wait for, and must
// show the same page as for a failure that comes while it waits.
TEST_F(loadable_document_widget_test, a_load_that_failed_before_the_widget_existed_shows_the_error_at_once)
{
    loadable.fail(L"Document not found");
    make_widget();
    auto* page = dynamic_cast<loadable_document_widget_error*>(widget->content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(label_texts(*page), (std::vector<QString>{"Failed to load document", "Document not found"}));
}

// The error ends in the service's own words; markup in them is shown as typed.
TEST_F(loadable_document_widget_test, an_error_that_looks_like_markup_is_shown_as_typed)
{
    loadable.fail(L"<b>Forbidden</b> <img src=\"x.png\">");
    make_widget();
    auto* page = dynamic_cast<loadable_document_widget_error*>(widget->content());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(label_texts(*page),
              (std::vector<QString>{"Failed to load document", "<b>Forbidden</b> <img src=\"x.png\">"}));
    // text() gives back the markup as it was set whether or not the label would render it, so the
    // format is what proves that it's shown as typed.
    EXPECT_EQ(page->findChildren<QLabel*>().back()->textFormat(), Qt::PlainText);
}

// A name or a server's message of megabytes, laid out whole, would hold the
// window for seconds: the page shows the start of it.
TEST_F(loadable_document_widget_test, an_error_of_megabytes_is_cut_for_the_page)
{
    // The words before the name take 50 characters, so a cut at 2000 keeps 1950 of the 1,600,000
    // letters. The closing quote and ": refused" are gone, and U+2026 marks the cut.
    const std::wstring name(1'600'000, L'n');
    const std::wstring error = L"Failed to load document content: Can't open file \"" + name + L"\": refused";
    loadable.fail(error);
    make_widget();
    auto* page = dynamic_cast<loadable_document_widget_error*>(widget->content());
    ASSERT_NE(page, nullptr);
    const QString shown = page->findChildren<QLabel*>().back()->text();
    EXPECT_EQ(shown, utf::to_qstring(error.substr(0, 2000)) + QChar(0x2026));

    widget->resize(800, 600);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    // Draws the page with the shortened text, which takes its layout and painting through a real
    // size.
    EXPECT_FALSE(widget->grab().isNull());
}

// The function that makes pages may return null. The placeholder must go even so, and the events
// delivered at the end run what the change left behind with no page to receive it.
TEST_F(loadable_document_widget_test, no_page_for_the_loaded_kind_leaves_the_widget_empty)
{
    widget = std::make_unique<loadable_document_widget>([](quobit::document&) { return nullptr; }, loadable, nullptr);
    loadable.finish(real_document());
    EXPECT_EQ(widget->content(), nullptr);
    support::deliver_events();
}

} // namespace
} // namespace quobit::ui::test
