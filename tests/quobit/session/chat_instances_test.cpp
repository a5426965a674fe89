// Two real programs of the user on one file (chat_instance, built on the core
// as the desktop program is), their settings in one file, against a local
// stand-in of the cloud chat that applies the service's pairing rule: each
// call of the model gets exactly one output, and new input is taken only once
// every call has one. One program at a time talks to the chat; one that
// crashes leaves it free; and what each chat owes, written by both programs
// into the one settings file, is all there for the next owner.

#include "quobit/session/settings_owed_call_store.h"
#include "quobit/ui/platform/qt_settings_storage.h"
#include "support/build_tree_paths.h"
#include "support/pairing_chat.h"
#include "support/test_http_server.h"
#include "support/wait_until.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One running program on one file.
class instance {
public:
    instance(const QString& settings_file, const std::string& server_url, const QString& file)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(support::helper_program("chat_instance"),
                       {settings_file, QString::fromStdString(server_url), file});
        process_.waitForStarted();
    }
    ~instance()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    instance(const instance&) = delete;
    instance& operator=(const instance&) = delete;

    // The next line it prints, its log lines ("[time] [logger] ...") passed
    // over; "(nothing)" when none comes in time.
    std::string next_line(std::chrono::milliseconds timeout = 60s)
    {
        QDeadlineTimer deadline(timeout);
        for (;;) {
            while (!process_.canReadLine()) {
                if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime())))
                    return "(nothing)";
            }
            const QByteArray line = process_.readLine().trimmed();
            if (!line.startsWith('['))
                return line.toStdString();
        }
    }

    void command(const std::string& line) { process_.write(QByteArray::fromStdString(line + "\n")); }

    // Ends it as the user does: the document closes first.
    bool quit()
    {
        command("quit");
        return process_.waitForFinished(60000) && process_.exitStatus() == QProcess::NormalExit
            && process_.exitCode() == 0;
    }

    // Ends it as a crash does.
    void crash()
    {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

class chat_instances_test : public ::testing::Test {
protected:
    chat_instances_test()
    {
        server.answer("POST", "/api/chat", [this](const support::recorded_request&) {
            return support::scripted_response{200, R"({"id": "chat-)" + std::to_string(++chats_made) + R"("})"};
        });
        for (const char* chat : {"chat-1", "chat-2"})
            server.on("GET", std::string("/api/chat/") + chat + "/log", {200, "[]"});
    }

    QString write_file(const char* name)
    {
        const QString path = dir.filePath(name);
        std::ofstream(path.toStdString()) << "Some notes.\n";
        return path;
    }

    std::unique_ptr<instance> start(const QString& file)
    {
        return std::make_unique<instance>(settings_file, server.url(), file);
    }

    // What the settings file says the chat owes: call ids, "?" after one in doubt.
    std::vector<std::string> stored_calls(const std::string& chat_id) const
    {
        quobit::ui::qt_settings_storage reader(settings_file);
        std::vector<std::string> ids;
        for (const auto& owed : quobit::settings_owed_call_store(reader, chat_id).load())
            ids.push_back(owed.call.call_id + (owed.in_doubt ? "?" : ""));
        return ids;
    }

    QTemporaryDir dir;
    QString settings_file = dir.filePath("pelkora-desktop.conf");
    support::test_http_server server;
    std::atomic<int> chats_made{0};
};

TEST_F(chat_instances_test, the_second_program_waits_for_the_chat_and_takes_it_when_the_first_crashes)
{
    const QString notes = write_file("notes.txt");
    support::pairing_chat service(server, "chat-1");
    auto first = start(notes);
    ASSERT_EQ(first->next_line(), "chat chat-1");
    auto second = start(notes);
    ASSERT_EQ(second->next_line(), "elsewhere");
    second->command("send Hello");
    EXPECT_EQ(second->next_line(), "no chat");

    // The first program's tool runs while the second is there.
    service.plan_tool_calls("first_", 1);
    first->command("send Read it");
    EXPECT_EQ(first->next_line(), "reply Done.");

    // It crashes while a request is out whose reply makes a call.
    service.plan_lost_reply("lost_1");
    const std::size_t taken = service.taken();
    first->command("send Read it again");
    ASSERT_TRUE(support::wait_until([&] { return service.taken() == taken + 1; }));
    first->crash();

    ASSERT_EQ(second->next_line(), "chat chat-1");
    second->command("send Hello");
    EXPECT_EQ(second->next_line(), "reply Done.");
    EXPECT_EQ(service.refusals(),
              (std::vector<std::string>{"request 3: No tool output found for function call lost_1"}))
        << "the one call that the crash left without an output, answered by the second program";
    EXPECT_TRUE(second->quit());
}

// Both programs run at once, each with its own chat, and write what their
// chats owe into the one settings file as their turns go; each quits with a
// call whose output is out. The file keeps both lists, and a later program
// answers its chat's call as the service asks.
TEST_F(chat_instances_test, two_programs_keep_what_each_others_chats_owe_in_one_settings_file)
{
    const QString notes = write_file("notes.txt");
    const QString minutes = write_file("minutes.txt");
    auto first = start(notes);
    ASSERT_EQ(first->next_line(), "chat chat-1");
    auto second = start(minutes);
    ASSERT_EQ(second->next_line(), "chat chat-2");
    support::pairing_chat service_1(server, "chat-1");
    support::pairing_chat service_2(server, "chat-2");

    for (auto* service : {&service_1, &service_2}) {
        service->plan_tool_calls("call_", 1);
        service->plan_lost_reply("lost");
    }
    first->command("send Read it");
    second->command("send Read it");
    ASSERT_TRUE(support::wait_until([&] { return service_1.taken() == 2 && service_2.taken() == 2; }));
    EXPECT_TRUE(first->quit());
    EXPECT_TRUE(second->quit());
    EXPECT_EQ(stored_calls("chat-1"), (std::vector<std::string>{"call_0?"}));
    EXPECT_EQ(stored_calls("chat-2"), (std::vector<std::string>{"call_0?"}));

    auto later = start(notes);
    ASSERT_EQ(later->next_line(), "chat chat-1");
    later->command("send Hello");
    EXPECT_EQ(later->next_line(), "reply Done.");
    EXPECT_EQ(service_1.refusals(),
              (std::vector<std::string>{"request 2: No tool output found for function call lost"}));
    EXPECT_TRUE(later->quit());
    EXPECT_TRUE(stored_calls("chat-1").empty());
    EXPECT_EQ(stored_calls("chat-2"), (std::vector<std::string>{"call_0?"}));
}

} // namespace
