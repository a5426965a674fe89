#pragma once

// A stand-in for the OpenAI Conversations and Responses API on 127.0.0.1,
// for the benches that drive the program's OpenAI back-end: a conversation
// is made on request, and a Responses request is answered with the text
// that the program's text-action message holds between its markers, as a
// model that changes nothing would answer it. The answer waits until the
// bench lets it go, so that sending the request and taking the answer are
// measured apart.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace bench {

class openai_standin {
public:
    openai_standin()
    {
        server_.Post("/v1/conversations", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"id": "conv_bench"})", "application/json");
        });
        server_.Post("/v1/responses", [this](const httplib::Request& request, httplib::Response& response) {
            received_bytes_ = request.body.size();
            received_ = true;
            std::string answer = text_between_markers(request.body);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Bounded: a bench that never lets the answer go still ends.
                released_.wait_for(lock, std::chrono::minutes(5), [this] { return release_ || stopping_; });
                release_ = false;
            }
            received_ = false;
            nlohmann::json reply = {
                {"id", "resp_bench"},
                {"output",
                 nlohmann::json::array(
                     {{{"type", "message"},
                       {"role", "assistant"},
                       {"content",
                        nlohmann::json::array({{{"type", "output_text"}, {"text", std::move(answer)}}})}}})}};
            // Sent as it is, through a provider: the server library would
            // compress a plain body for a client that accepts that.
            auto body = std::make_shared<const std::string>(reply.dump());
            response.set_content_provider(body->size(), "application/json",
                                          [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              sink.write(body->data() + offset,
                                                         std::min(length, body->size() - offset));
                                              return true;
                                          });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Bound already: a request made before the thread listens waits in the backlog.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    ~openai_standin()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    openai_standin(const openai_standin&) = delete;
    openai_standin& operator=(const openai_standin&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // A Responses request has arrived whole and waits for its answer.
    bool received() const { return received_; }
    std::size_t received_bytes() const { return received_bytes_; }

    // Lets the waiting answer go.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }

private:
    // The text between the "<<<" and ">>>" lines of the request's last
    // input message; the whole message when it has no markers.
    static std::string text_between_markers(const std::string& body)
    {
        const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
        if (request.is_discarded() || !request.contains("input") || request["input"].empty())
            return {};
        const nlohmann::json& last = request["input"].back();
        if (!last.contains("content") || !last["content"].is_string())
            return {};
        const std::string& message = last["content"].get_ref<const std::string&>();
        const std::string open = "<<<\n";
        const std::string close = "\n>>>";
        const std::size_t start = message.find(open);
        const std::size_t end = message.rfind(close);
        if (start == std::string::npos || end == std::string::npos || end < start + open.size())
            return message;
        return message.substr(start + open.size(), end - start - open.size());
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> received_ = false;
    std::atomic<std::size_t> received_bytes_ = 0;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    bool stopping_ = false;
};

} // namespace bench
