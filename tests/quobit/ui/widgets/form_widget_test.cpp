/*
 * Checks which rows, gaps and sections a form_widget hands to its layout backend, and in what
 * order. A theme installed for the test makes a backend that turns calls into text steps, and the
 * form gets that backend through the theme. The steps land in a log that belongs to the theme,
 * since the tests hold no pointer to the backend. The theme therefore has to be installed before a
 * form is built, and it has to outlive the form.
 */
#include "quobit/ui/widgets/form_widget.h"
#include "quobit/ui/widgets/form_widget_impl.h"

#include "support/ui/recording_ui_theme.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using quobit::ui::form_widget;

namespace {

// Writes every call of the form into a log: "row Name", "space 10", ...; the
// widgets it gets go to the form, as a real layout would give them.
class recording_form_impl : public quobit::ui::form_widget_impl {
public:
    recording_form_impl(QWidget* owner, std::vector<std::string>& log) : owner_(owner), log_(log) {}

    void set_spacing(int value) override
    {
        spacing = value;
        log_.push_back("spacing " + std::to_string(value));
    }
    // This is a question the form asks, not a layout step, so it leaves no entry in the log. With
    // a spacing of 10 it answers 3 * 10 = 30, the "space 30" around sections in the table below.
    int section_spacing(int value) override { return 3 * value; }
    void begin_section(const QString& title) override { log_.push_back("begin " + title.toStdString()); }
    void end_section() override { log_.push_back("end"); }
    void add_row(const QString& label, QWidget* field, bool flag) override
    {
        field->setParent(owner_);
        log_.push_back("row " + label.toStdString() + (flag ? " flagged" : ""));
    }
    void add_widget(QWidget* widget) override
    {
        widget->setParent(owner_);
        // The cast yields null for anything but a label, and such a widget is logged without a
        // text. A centred label is expected that way too, so the backend must receive some other
        // widget in its place.
        const auto* label = qobject_cast<QLabel*>(widget);
        log_.push_back(label ? "widget " + label->text().toStdString() : "widget");
    }
    void add_hint(QWidget* hint) override
    {
        hint->setParent(owner_);
        log_.push_back("hint");
    }
    void add_spacing(int pixels) override { log_.push_back("space " + std::to_string(pixels)); }
    void add_stretch(int) override { log_.push_back("stretch"); }

private:
    QWidget* owner_;
    std::vector<std::string>& log_;
};

class form_theme : public support::recording_ui_theme {
public:
    std::vector<std::string> log;

    std::unique_ptr<quobit::ui::form_widget_impl> create_form_widget_impl(QWidget* owner) override
    {
        return std::make_unique<recording_form_impl>(owner, log);
    }
};

class form_widget_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto installed = std::make_unique<form_theme>();
        // The plain pointer is taken first: std::move below leaves installed empty, and the tests
        // still need the log.
        theme = installed.get();
        quobit::ui::ui_theme::set_instance(std::move(installed));
    }

    form_theme* theme = nullptr;
};

using steps = std::vector<std::string>;

TEST_F(form_widget_test, spacing_follows_the_items)
{
    // A gap comes before an item, not after it, so the last item of a case has no trailing gap. It
    // is 10 between plain items and 30 where a section begins or has just ended; between "end" and
    // the next "begin" the 30 appears once, not as 30 + 30.
    const struct {
        const char* name;
        std::function<void(form_widget&)> build;
        steps expected;
    } cases[] = {
        {"rows get the row spacing between them, none before the first",
         [](form_widget& f) {
             f.add_row("A", new QLineEdit);
             f.add_row("B", new QLineEdit);
             f.add_widget(new QLabel("C"));
         },
         {"row A", "space 10", "row B", "space 10", "widget C"}},
        {"a hint follows its field directly",
         [](form_widget& f) {
             f.add_row("A", new QLineEdit, new QLabel("hint"));
             f.add_row("B", new QLineEdit);
         },
         {"row A", "hint", "space 10", "row B"}},
        {"a section is set off by three times the row spacing",
         [](form_widget& f) {
             f.add_row("A", new QLineEdit);
             f.begin_section("S");
             f.add_row("B", new QLineEdit);
             f.add_row("C", new QLineEdit);
             f.end_section();
             f.add_row("D", new QLineEdit);
         },
         {"row A", "space 30", "begin S", "row B", "space 10", "row C", "end", "space 30", "row D"}},
        {"a section first in the form has nothing above it",
         [](form_widget& f) {
             f.begin_section("S");
             f.add_row("A", new QLineEdit);
             f.end_section();
         },
         {"begin S", "row A", "end"}},
        {"two sections in a row are one section spacing apart",
         [](form_widget& f) {
             f.begin_section("S");
             f.add_row("A", new QLineEdit);
             f.end_section();
             f.begin_section("T");
             f.add_row("B", new QLineEdit);
             f.end_section();
         },
         {"begin S", "row A", "end", "space 30", "begin T", "row B", "end"}},
        {"explicit spacing replaces the automatic spacing, also after a section",
         [](form_widget& f) {
             f.add_row("A", new QLineEdit);
             // The 7 takes the place of the 10 that would come before B, and the 4 below that of
             // the 30 after the section; neither is added to it.
             f.add_spacing(7);
             f.add_row("B", new QLineEdit);
             f.begin_section("S");
             f.add_row("C", new QLineEdit);
             f.end_section();
             f.add_spacing(4);
             f.add_row("D", new QLineEdit);
         },
         {"row A", "space 7", "row B", "space 30", "begin S", "row C", "end", "space 4", "row D"}},
        {"a title with a subtitle: 5 px between them, the row spacing after",
         [](form_widget& f) {
             f.add_title("Title", new QLabel("Sub"));
             f.add_row("A", new QLineEdit);
         },
         {"widget Title", "space 5", "widget Sub", "space 10", "row A"}},
        {"a stretch keeps the spacing due",
         [](form_widget& f) {
             f.add_row("A", new QLineEdit);
             // The stretch does not use up the gap owed after A: it goes in first, and the 10
             // still comes before B.
             f.add_stretch(1);
             f.add_row("B", new QLineEdit);
         },
         {"row A", "stretch", "space 10", "row B"}},
        {"centred widgets are spaced like any item",
         [](form_widget& f) {
             f.add_row("A", new QLineEdit);
             f.add_centered_widget(new QLabel("C"));
         },
         {"row A", "space 10", "widget"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one theme, so the log is emptied before the form exists: the constructor
        // already writes "spacing 10".
        theme->log.clear();
        form_widget form(nullptr, false);
        c.build(form);
        steps expected{"spacing 10"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(theme->log, expected);
    }
}

TEST_F(form_widget_test, given_spacing_and_the_row_option)
{
    // With true here both rows are flagged, even B, which passes false itself. The 4 replaces the
    // default 10, both in the first step and as the gap.
    form_widget form(nullptr, true, 4);
    form.add_row("A", new QLineEdit);
    form.add_row("B", new QLineEdit, nullptr, false);
    EXPECT_EQ(theme->log, (steps{"spacing 4", "row A flagged", "space 4", "row B flagged"}));
}

TEST_F(form_widget_test, title_and_hint_fonts_come_from_the_theme)
{
    form_widget form(nullptr, false);
    auto* subtitle = new QLabel("Sub");
    auto* hint = new QLabel("hint");
    form.add_title("Title", subtitle);
    form.add_row("A", new QLineEdit, hint);
    // findChild returns the first match. The title goes into the form before the subtitle and the
    // hint, so it is the label found.
    const auto* title = form.findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font(), theme->title_font());
    EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(title->wordWrap());
    EXPECT_EQ(subtitle->font(), theme->small_font());
    EXPECT_EQ(hint->font(), theme->small_font());
}

} // namespace
