/*
 * Stores a different chat id under the key made from each of a list of awkward file paths, then
 * looks up each path again and expects its own id. The shared round trip takes a factory and calls
 * it twice, once to write and once to read, so both calls must reach the same underlying data. Two
 * tests supply a settings file on disk and a map in memory; a third pins the exact key text of an
 * ordinary path.
 */
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/ui/platform/qt_settings_storage.h"
#include "support/in_memory_settings_storage.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using quobit::loadable_file_ai_text_document;

// Paths that the settings store would otherwise fold into one another's key.
std::vector<std::string> tricky_paths()
{
    // Positions give the expected ids: /home/ann/dir/ is entry 11 and /home/ann/dir entry 12, so
    // if both shared a key, entry 11 would read back chat-12.
    return {
        "/home/ann/notes.txt",   "/home/ann/with space.txt",
        "/home/ann/100%.txt",    "/home/ann/100%25.txt",
        "/home/ann/%2F",         "/home/ann/caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt",
        "/home/ann/a\\b.txt",    "/home/ann/a/b.txt",
        "/home/ann//notes.txt",  "/home//ann/notes.txt",
        "//home/ann/notes.txt",  "/home/ann/dir/",
        "/home/ann/dir",         "/home/ann/dir//",
        "/home/ann/x=y;[z].txt",
    };
}

std::string chat_id_of(std::size_t index)
{
    return "chat-" + std::to_string(index);
}

// Writes a chat id for every path into one storage, then reads them all back
// from a fresh storage over the same place.
void expect_round_trip(const std::function<std::unique_ptr<quobit::settings_storage>()>& open_storage)
{
    const std::vector<std::string> paths = tricky_paths();
    {
        // Scoped so that the writing storage is destroyed before the reading one is opened.
        std::unique_ptr<quobit::settings_storage> storage = open_storage();
        for (std::size_t i = 0; i < paths.size(); ++i)
            storage->write(loadable_file_ai_text_document::file_chat_id_key(paths[i]), chat_id_of(i));
    }
    std::unique_ptr<quobit::settings_storage> storage = open_storage();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(storage->get<std::string>(loadable_file_ai_text_document::file_chat_id_key(paths[i]), ""),
                  chat_id_of(i))
            << paths[i];
    }
}

TEST(file_chat_id_key_test, an_ordinary_path_keeps_its_plain_key)
{
    // The double slash is the prefix's own slash followed by the path's leading one.
    EXPECT_EQ(loadable_file_ai_text_document::file_chat_id_key("/home/ann/my notes/caf\xC3\xA9.txt"),
              "file_documents//home/ann/my notes/caf\xC3\xA9.txt/chat_id");
}

TEST(file_chat_id_key_test, every_path_finds_its_own_chat_id_in_the_qt_settings_file)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    expect_round_trip([&] { return std::make_unique<quobit::ui::qt_settings_storage>(file); });
}

TEST(file_chat_id_key_test, every_path_finds_its_own_chat_id_in_memory)
{
    quobit::test::in_memory_settings_storage shared;
    // The in-memory storage is its own "place": a fresh view over the same map.
    struct view : quobit::settings_storage {
        explicit view(quobit::settings_storage& target) : target(target) {}
        bool read(const std::string& key, std::string& value) const override { return target.read(key, value); }
        void write(const std::string& key, const std::string& value) override { target.write(key, value); }
        bool read(const std::string& key, std::wstring& value) const override { return target.read(key, value); }
        void write(const std::string& key, const std::wstring& value) override { target.write(key, value); }
        void remove(const std::string& key) override { target.remove(key); }
        // Outlives both views, which is how the ids written through the first reach the second.
        quobit::settings_storage& target;
    };
    expect_round_trip([&] { return std::make_unique<view>(shared); });
    // Fifteen paths must leave fifteen keys; two paths folded together would leave fewer.
    EXPECT_EQ(shared.keys().size(), tricky_paths().size());
}

} // namespace
