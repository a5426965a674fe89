#pragma once

// A signed-in user's text action list over the scripted cloud client, with the
// recording theme installed: the setting in which the action UI is tested.

#include "quobit/documents/text_action_data.h"
#include "quobit/documents/text_action_list.h"
#include "utf/qt_conversion.h"

#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_action_client.h"
#include "support/ui/recording_ui_theme.h"

#include <QAction>
#include <QString>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quobit::ui::test {

// A small SVG icon record whose data tells it apart by `seed`.
inline quobit::text_action_icon svg_icon(int seed = 0)
{
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" "
                            "height=\"16\" fill=\"#"
        + std::string(seed % 2 ? "C04020" : "2060C0") + "\" opacity=\"0." + std::to_string(5 + seed % 5) + "\"/></svg>";
    return {QByteArray::fromStdString(svg).toBase64().toStdString(), "svg"};
}

inline quobit::text_action_info action_info(std::wstring name, std::optional<quobit::text_action_icon> icon = {},
                                            std::wstring shortcut = L"", bool display_in_toolbar = true)
{
    std::wstring prompt = L"Prompt of " + name;
    return {std::move(name), std::move(prompt), std::move(icon), std::move(shortcut), display_in_toolbar};
}

// One line per record, so that a failing comparison shows every field.
inline std::string describe(const quobit::text_action_info& info)
{
    return utf::to_qstring(info.name).toStdString() + " | " + utf::to_qstring(info.prompt).toStdString() + " | "
        + (info.icon ? info.icon->get_format() + ":" + info.icon->get_base64().substr(0, 12) : "no icon") + " | "
        + utf::to_qstring(info.shortcut).toStdString() + " | " + (info.display_in_toolbar ? "toolbar" : "menu");
}

inline std::vector<std::string> describe(const std::vector<quobit::text_action_info>& infos)
{
    std::vector<std::string> lines;
    for (const auto& info : infos)
        lines.push_back(describe(info));
    return lines;
}

inline quobit::text_action_info info_of(const quobit::text_action& action)
{
    return {action.get_name(), action.get_prompt(), action.get_icon(), action.get_shortcut(),
            action.get_display_in_toolbar()};
}

inline std::vector<std::string> describe(const quobit::text_action_list& list)
{
    std::vector<std::string> lines;
    for (const auto& action : list.get_actions())
        lines.push_back(describe(info_of(*action)));
    return lines;
}

inline std::vector<std::string> names(const std::vector<quobit::text_action_info>& infos)
{
    std::vector<std::string> result;
    for (const auto& info : infos)
        result.push_back(utf::to_qstring(info.name).toStdString());
    return result;
}

// The command of that text in any toolbar inside `holder`, or null.
inline QAction* find_command(const QWidget& holder, const QString& text)
{
    for (const QToolBar* toolbar : holder.findChildren<QToolBar*>())
        for (QAction* a : toolbar->actions())
            if (a->text() == text)
                return a;
    return nullptr;
}

inline void trigger_command(const QWidget& holder, const QString& text)
{
    QAction* command = find_command(holder, text);
    ASSERT_NE(command, nullptr) << text.toStdString();
    command->trigger();
}

class text_action_test : public ::testing::Test {
protected:
    void SetUp() override { theme = &support::recording_ui_theme::install(); }

    // The service holds `infos` and the list has synchronised with it; no
    // request is left on record.
    void set_actions(const std::vector<quobit::text_action_info>& infos)
    {
        std::vector<net::cloud_client::user_action> records;
        for (const auto& info : infos) {
            net::cloud_client::user_action record;
            record.name = info.name;
            record.prompt = info.prompt;
            record.data = make_action_data(info);
            records.push_back(std::move(record));
        }
        client.update_actions_batch(records, [](const auto&) {});
        list.sync_from_server({});
        queue.impl().run_pending();
        client.requests.clear();
    }

    // Delivers the service's answers, then the toolkit's posted work.
    void settle()
    {
        queue.impl().run_pending();
        support::deliver_events();
    }

    support::manual_event_queue queue;
    quobit::test::in_memory_settings_storage settings;
    support::scripted_action_client client{queue};
    quobit::text_action_list list{client, settings};
    support::recording_ui_theme* theme = nullptr;
};

} // namespace quobit::ui::test
