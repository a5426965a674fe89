#include "quobit/ui/app/font_select_widget.h"
#include "quobit/ui/editor/font_model.h"

#include "support/ui/recording_ui_theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QPushButton* button(const QWidget& owner, const QString& text)
{
    for (auto* b : owner.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(font_model, signals_only_a_different_font)
{
    const QFont base = QApplication::font();
    quobit::ui::font_model model(base);
    int changes = 0;
    model.font_changed.connect([&] { ++changes; });

    model.set_font(base);
    EXPECT_EQ(changes, 0);

    QFont larger = base;
    larger.setPointSize(base.pointSize() + 1);
    model.set_font(larger);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.font(), larger);

    QFont bold = larger;
    bold.setWeight(QFont::Bold);
    model.set_font(bold);
    model.set_font(bold);
    EXPECT_EQ(changes, 2);
}

class font_select_widget_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        theme = &support::recording_ui_theme::install();
        base = QApplication::font();
        other = base;
        other.setPointSize(base.pointSize() + 3);
    }

    support::recording_ui_theme* theme = nullptr;
    QFont base;
    QFont other;
};

TEST_F(font_select_widget_test, select_reset_and_cancel)
{
    quobit::ui::font_select_widget chooser(base, base, nullptr);
    int changes = 0;
    chooser.font_changed.connect([&] { ++changes; });
    QPushButton* select = button(chooser, "Select...");
    QPushButton* reset = button(chooser, "Reset");
    auto* line = chooser.findChild<QLineEdit*>();
    ASSERT_TRUE(select && reset && line);
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_EQ(line->text(), QString("%1 %2pt").arg(base.family()).arg(base.pointSize()));

    theme->font_answers.push_back(std::nullopt);
    select->click();
    support::deliver_events();
    EXPECT_EQ(changes, 0) << "cancelled";
    ASSERT_EQ(theme->font_dialogs.size(), 1u);
    EXPECT_EQ(theme->font_dialogs[0], base);

    theme->font_answers.push_back(other);
    select->click();
    support::deliver_events();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(chooser.font(), other);
    EXPECT_EQ(line->font(), other);
    EXPECT_TRUE(reset->isEnabled());

    theme->font_answers.push_back(other);
    select->click();
    support::deliver_events();
    EXPECT_EQ(changes, 2) << "the same font picked again still counts";

    reset->click();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(chooser.font(), base);
    EXPECT_FALSE(reset->isEnabled());

    chooser.set_font(other);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(reset->isEnabled());
}

TEST_F(font_select_widget_test, an_answer_after_the_chooser_is_gone_does_nothing)
{
    auto chooser = std::make_unique<quobit::ui::font_select_widget>(base, base, nullptr);
    theme->font_answers.push_back(other);
    button(*chooser, "Select...")->click();
    chooser.reset();
    support::deliver_events();
}

} // namespace
