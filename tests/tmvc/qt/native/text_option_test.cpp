// Two text options are the same only when every field that lays text out is:
// a field left out of the comparison would keep a stale layout after the
// option changes.

#include "tmvc/qt/native/text_option.h"

#include <QList>
#include <QTextOption>

#include <gtest/gtest.h>

#include <functional>

namespace tmvc::qt::native {
namespace {

TEST(text_option, an_option_differing_in_any_one_field_is_not_the_same)
{
    struct field_case {
        const char* name;
        std::function<void(QTextOption&)> change;
    };
    const field_case table[] = {
        {"wrap mode", [](QTextOption& o) { o.setWrapMode(QTextOption::NoWrap); }},
        {"alignment", [](QTextOption& o) { o.setAlignment(Qt::AlignRight); }},
        {"flags", [](QTextOption& o) { o.setFlags(QTextOption::ShowTabsAndSpaces); }},
        {"tab stop distance", [](QTextOption& o) { o.setTabStopDistance(17); }},
        {"tabs",
         [](QTextOption& o) { o.setTabs(QList<QTextOption::Tab>{QTextOption::Tab(30, QTextOption::RightTab)}); }},
        {"text direction", [](QTextOption& o) { o.setTextDirection(Qt::RightToLeft); }},
        {"design metrics", [](QTextOption& o) { o.setUseDesignMetrics(true); }},
    };
    const QTextOption plain;
    EXPECT_TRUE(same_text_option(plain, QTextOption()));
    for (const field_case& c : table) {
        SCOPED_TRACE(c.name);
        QTextOption changed;
        c.change(changed);
        EXPECT_FALSE(same_text_option(plain, changed));
        EXPECT_FALSE(same_text_option(changed, plain));
        EXPECT_TRUE(same_text_option(changed, changed));
    }
}

} // namespace
} // namespace tmvc::qt::native
