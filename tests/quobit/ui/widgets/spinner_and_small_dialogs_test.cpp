/*
 * Checks the spinner's defaults, its turning, its lower bounds and its painting, then the contents
 * of the about and progress dialogs. The spinner tests run on real timers and painted pixels,
 * while the dialog tests look up child widgets by type, and install a theme first through their
 * fixture.
 */
#include "quobit/ui/app/about_dialog.h"
#include "quobit/ui/widgets/circular_spinner_widget.h"
#include "quobit/ui/widgets/progress_dialog.h"

#include "support/ui/recording_ui_theme.h"

#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using quobit::ui::circular_spinner_widget;

TEST(circular_spinner_widget, turns_by_its_step_while_running)
{
    circular_spinner_widget spinner;
    EXPECT_TRUE(spinner.is_running());
    EXPECT_EQ(spinner.step(), 8);
    EXPECT_EQ(spinner.interval(), 16);
    EXPECT_EQ(spinner.line_width(), 6);
    EXPECT_EQ(spinner.sizeHint(), QSize(32, 32));
    EXPECT_EQ(spinner.minimumSize(), QSize(32, 32));

    // The spinner runs from construction, so waiting is enough. Several ticks may pass before the
    // angle is read, so the test asks for a multiple of 8 rather than for 8 itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinner.angle() != 0; }, 5000));
    EXPECT_EQ(spinner.angle() % 8, 0);

    spinner.stop();
    EXPECT_FALSE(spinner.is_running());
    // The angle is read after stop and again after pending events are delivered, so a tick that
    // still got through would show as a change.
    const int stopped_at = spinner.angle();
    support::deliver_events();
    EXPECT_EQ(spinner.angle(), stopped_at);
    spinner.start();
    EXPECT_TRUE(spinner.is_running());
}

TEST(circular_spinner_widget, settings_below_one_count_as_one)
{
    circular_spinner_widget spinner;
    // Each setter raises 0 to 1, while a value in range, such as the 10 below, is kept as given.
    spinner.set_step(0);
    spinner.set_interval(0);
    spinner.set_line_width(0);
    EXPECT_EQ(spinner.step(), 1);
    EXPECT_EQ(spinner.interval(), 1);
    EXPECT_EQ(spinner.line_width(), 1);
    spinner.set_line_width(10);
    EXPECT_EQ(spinner.line_width(), 10);
}

// The arc is a circle centred in the widget, its diameter the shorter side.
TEST(circular_spinner_widget, paints_a_centred_arc)
{
    circular_spinner_widget spinner;
    spinner.stop();
    spinner.resize(120, 40);
    const QImage image = spinner.grab().toImage();
    // Starts as an empty span: if no pixel matches, right stays -1 and the assertion below stops
    // the test before the bounds are compared.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).blue() > 200 && QColor(image.pixel(x, y)).red() < 120) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, 0) << "the arc is painted";
    // The shorter side is 40, so a centred circle leaves (120 - 40) / 2 = 40 columns free on each
    // side and spans 40 to 80.
    EXPECT_GE(left, 40);
    EXPECT_LE(right, 80);
}

class small_dialogs : public ::testing::Test {
protected:
    void SetUp() override { support::recording_ui_theme::install(); }
};

TEST_F(small_dialogs, about_shows_name_and_version)
{
    quobit::ui::about_dialog about(nullptr);
    EXPECT_EQ(about.widget()->windowTitle(), "About Pelkora");
    const auto* label = about.widget()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Pelkora version 0.1.3\n");
    EXPECT_EQ(label->textInteractionFlags(), Qt::TextBrowserInteraction);
    const auto* box = about.widget()->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok);
}

TEST_F(small_dialogs, progress_has_a_spinner_and_a_text_and_no_buttons)
{
    quobit::ui::progress_dialog progress(nullptr);
    progress.set_title("Saving document");
    progress.set_text("Saving notes.txt");
    EXPECT_EQ(progress.text(), "Saving notes.txt");
    EXPECT_EQ(progress.widget()->findChild<QDialogButtonBox*>(), nullptr);
    EXPECT_NE(progress.widget()->findChild<circular_spinner_widget*>(), nullptr);

    // The text names a document; a name that looks like markup stays as typed.
    progress.set_text("Saving <b>plan</b>");
    EXPECT_EQ(progress.text(), "Saving <b>plan</b>");
    // Reading the text back would give the same string under any format; the label's format is
    // what keeps the tags from being rendered as bold.
    const auto* label = progress.widget()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

} // namespace
