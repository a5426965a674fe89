#pragma once

#include "quobit/documents/cloud_document_list.h"
#include "quobit/runtime/settings_list.h"
#include "quobit/session/multi_document_manager.h"
#include "support/in_memory_settings_storage.h"
#include "support/manual_event_queue.h"
#include "support/scripted_document_list.h"
#include "support/scripted_document_manager_ui.h"
#include "support/scripted_document_storage.h"
#include "support/scripted_documents.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace session_test {

using log_type = std::vector<std::wstring>;

inline std::wstring name_of(const quobit::document* doc)
{
    return doc ? doc->get_name() : L"(none)";
}

// A multi-document manager over scripted documents, a scripted user interface
// and a document list over scripted storages, all noting what happens in one
// log, in the order it happens.
class manager_fixture : public ::testing::Test {
protected:
    // A list whose cache holds documents named as given (ids "1", "2", ...);
    // its listing stays unanswered.
    void make_list(const std::vector<std::wstring>& names)
    {
        std::vector<quobit::document_storage_item> cached;
        for (std::size_t i = 0; i < names.size(); ++i)
            cached.push_back({std::to_wstring(i + 1), names[i], 1, ""});
        quobit::write_settings_list(settings, "document_list", cached);
        list = std::make_unique<support::scripted_document_list>(queue, settings, storage);
    }

    void make_manager(const std::vector<std::wstring>& names = {L"Notes", L"Plans", L"Ideas"})
    {
        make_list(names);
        manager = std::make_unique<quobit::multi_document_manager>(
            *list, queue, ui, [this](quobit::cloud_document_list_item* item) {
                return std::make_unique<support::scripted_cloud_document>(docs, *list, item);
            });
        connect_log();
    }

    void connect_log()
    {
        auto& m = *manager;
        connections.emplace_back(m.selected_cloud_document_changed.connect(
            [this](quobit::cloud_document_list_item* i) { note(L"cloud_selected " + (i ? i->name : L"(none)")); }));
        connections.emplace_back(m.before_document_selected.connect([this] { note(L"before"); }));
        connections.emplace_back(
            m.after_document_selected.connect([this] { note(L"after " + name_of(manager->get_selected_document())); }));
        connections.emplace_back(m.selected_loaded_document_changed.connect(
            [this](quobit::document* d) { note(L"loaded_changed " + name_of(d)); }));
        connections.emplace_back(m.selected_document_modified_changed.connect(
            [this](bool on) { note(on ? L"modified_changed 1" : L"modified_changed 0"); }));
        connections.emplace_back(m.progress_started.connect([this](std::wstring t) { note(L"progress " + t); }));
        connections.emplace_back(m.progress_finished.connect([this] { note(L"progress_finished"); }));
        connections.emplace_back(m.status_message.connect([this](std::wstring t) { note(L"status " + t); }));
        connections.emplace_back(
            m.temporary_status_message.connect([this](std::wstring t) { note(L"temporary " + t); }));
        connections.emplace_back(
            m.document_added.connect([this](quobit::document* d) { note(L"added " + name_of(d)); }));
        connections.emplace_back(
            m.document_removed.connect([this](quobit::document* d) { note(L"removed " + name_of(d)); }));
        connections.emplace_back(m.recent_files_changed.connect([this] { note(L"recent"); }));
    }

    void note(const std::wstring& event)
    {
        if (logging)
            log.push_back(event);
    }

    // Everything noted since the last call.
    log_type take_log() { return std::exchange(log, {}); }

    support::scripted_file_document* add_file(const std::filesystem::path& path, bool modified = false)
    {
        support::scripted_file_document* doc = nullptr;
        manager->add_document([&] {
            auto made = std::make_unique<support::scripted_file_document>(docs, path, L"", modified);
            doc = made.get();
            return made;
        });
        return doc;
    }

    support::scripted_file_document* add_untitled(bool modified = false)
    {
        support::scripted_file_document* doc = nullptr;
        manager->new_document([&](const std::wstring& name) {
            auto made = std::make_unique<support::scripted_file_document>(docs, "", name, modified);
            doc = made.get();
            return made;
        });
        return doc;
    }

    support::scripted_cloud_document* open_cloud(std::size_t index, bool modified = false)
    {
        manager->open_cloud_document(item(index));
        auto* doc = dynamic_cast<support::scripted_cloud_document*>(manager->get_selected_document());
        if (doc)
            doc->set_modified(modified);
        return doc;
    }

    quobit::cloud_document_list_item* item(std::size_t index) const { return list->get_items().at(index).get(); }

    // The answer of a done callback: "done 1" or "done 0" in the log.
    quobit::multi_document_manager::done_callback done()
    {
        return [this](bool ok) { note(ok ? L"done 1" : L"done 0"); };
    }

    support::manual_event_queue queue;
    log_type log;
    bool logging = true;
    support::document_script docs{log};
    support::scripted_document_manager_ui ui{log};
    quobit::test::in_memory_settings_storage settings;
    support::storage_script storage;
    std::unique_ptr<support::scripted_document_list> list;
    std::unique_ptr<quobit::multi_document_manager> manager;
    std::vector<boost::signals2::scoped_connection> connections;
};

} // namespace session_test
