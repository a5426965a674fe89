// One running program of the user on one file, built on the core as the
// desktop program builds it: the Qt event queue, the HTTP cloud client, the
// settings in an INI file that other instances share, and the file's loadable
// document with its cloud chat. Tests start two of it to see two programs
// meet on one chat.
//
//     chat_instance SETTINGS_FILE SERVER_URL FILE
//
// It prints one line on standard output whenever its chat changes:
// "chat ID" once the document has the chat ID, "elsewhere" while another
// program owns the chat, "failed ERROR" when it could not be made. It reads
// commands, one a line, on standard input:
//
//     send TEXT   sends TEXT to the chat; prints "reply TEXT" with the answer,
//                 "error ERROR", or "no chat" when the document has none
//     quit        closes the document and ends with exit code 0
//
// A test may also kill it, as a crash would end it.

#include "quobit/async/event_queue.h"
#include "quobit/documents/ai_text_document.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/qt_http_client_impl.h"
#include "quobit/net/http_cloud_client.h"
#include "quobit/runtime/qt_string_converter.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/text/text_agent.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "quobit/ui/platform/qt_settings_storage.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <boost/signals2/connection.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

void say(const std::string& line)
{
    std::cout << line << std::endl;
}

quobit::text::text_agent* agent_of(const quobit::loadable_file_ai_text_document& document)
{
    auto* loaded = dynamic_cast<quobit::ai_text_document*>(document.get_loaded_document());
    return loaded ? loaded->get_agent() : nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    quobit::qt_string_converter string_converter;
    QCoreApplication app(argc, argv);
    const QString settings_file = QString::fromLocal8Bit(argv[1]);
    const std::string server_url = argv[2];
    const std::filesystem::path file = utf::to_path(QString::fromLocal8Bit(argv[3]));

    quobit::async::event_queue queue(std::make_unique<quobit::ui::qt_event_queue_impl>());
    quobit::net::http_client http(std::make_unique<quobit::net::qt_http_client_impl>());
    quobit::net::http_cloud_client cloud(http, queue);
    cloud.set_base_url(quobit::utf8_to_wide(server_url));
    auto settings = std::make_unique<quobit::ui::qt_settings_storage>(settings_file);
    auto document = std::make_unique<quobit::loadable_file_ai_text_document>(file, std::wstring(), cloud, queue,
                                                                             *settings, std::nullopt);

    boost::signals2::scoped_connection changed = document->chat_changed.connect([&] {
        if (document->is_chat_pending())
            return;
        if (agent_of(*document))
            say("chat " + document->get_chat_id());
        else if (document->is_chat_elsewhere())
            say("elsewhere");
        else if (auto* loaded = dynamic_cast<quobit::ai_text_document*>(document->get_loaded_document()))
            say("failed " + quobit::wide_to_utf8(loaded->get_agent_error()));
    });

    quobit::text::text_agent::handle_type sending;
    const auto run = [&](const std::string& command) {
        if (command == "quit") {
            changed.disconnect();
            document.reset();
            QCoreApplication::exit(0);
        } else if (command.rfind("send ", 0) == 0) {
            quobit::text::text_agent* agent = agent_of(*document);
            if (!agent) {
                say("no chat");
                return;
            }
            sending = agent->send_message(quobit::utf8_to_wide(command.substr(5)), [](const auto& result) {
                say(result.value ? "reply " + quobit::wide_to_utf8(*result.value)
                                 : "error " + quobit::wide_to_utf8(result.error));
            });
        }
    };
    // Commands arrive on a thread of their own and are run on the UI thread.
    std::thread reader([&app, &run] {
        std::string line;
        while (std::getline(std::cin, line))
            QMetaObject::invokeMethod(
                &app, [&run, line] { run(line); }, Qt::QueuedConnection);
    });
    reader.detach();

    const int result = QCoreApplication::exec();
    document.reset();
    settings.reset();
    // The reader may still wait for a line: the process ends without it.
    std::fflush(stdout);
    std::_Exit(result);
}
