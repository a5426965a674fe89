#pragma once

#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"
#include "quobit/async/event_queue.h"
#include "quobit/async/staged_operation.h"
#include "quobit/net/http/http_client.h"
#include "quobit/net/http/http_request.h"
#include "quobit/net/http/http_request_type.h"
#include "quobit/net/http/http_response.h"
#include "utf/utf8.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quobit::net {

// A request whose body is made later, off the UI thread.
struct made_request {
    http_request_type type = http_request_type::POST;
    std::string url;
    std::map<std::string, std::string> headers;
    std::chrono::milliseconds transfer_timeout{0};
    // Runs on a worker: touches nothing of the UI thread's, only what it captured.
    std::function<std::string()> make_body;
};

// Sends a request with a long body in stages, none of which holds the UI
// thread long: the body is made on a worker and the request goes out once it
// is ready; a reply whose body is longer than `read_at_once` bytes is read by
// `read` on a worker too, a shorter one at once. `deliver` gets the result on
// the UI thread, or a failed result with the exception's text when the body
// cannot be made or the request cannot start. The handle cancels whichever
// stage is under way, and nothing of a cancelled request calls back;
// released, the stages run on to their end. `read` runs on a worker, so it
// reads the reply alone. The client and the queue outlive the request.
template <class Result>
async::async_operation_handle<async::abstract_async_operation> send_made_request(
    http_client& client, async::event_queue& queue, const made_request& request, std::size_t read_at_once,
    const std::function<Result(const async::async_result<http_response>&)>& read,
    const std::function<void(Result&&)>& deliver)
{
    using http_reply = async::async_result<http_response>;
    auto* operation = new async::staged_operation;
    async::async_operation_handle<async::abstract_async_operation> handle(operation);
    const std::shared_ptr<async::staged_operation::stages> stages = operation->shared();

    const auto on_reply = [stages, queue = &queue, read_at_once, read, deliver](http_reply&& reply) {
        if (!reply.value || reply.value->body.size() <= read_at_once) {
            Result result = read(reply);
            stages->finish();
            deliver(std::move(result));
            return;
        }
        // Taken over, not copied: the reply is the worker's from here on.
        auto held = std::make_shared<const http_reply>(std::move(reply));
        auto result = std::make_shared<Result>();
        stages->advance(queue->post_background(
            [held, result, read](const std::atomic<bool>& stop) {
                if (!stop)
                    *result = read(*held);
            },
            [stages, result, deliver] {
                stages->finish();
                deliver(std::move(*result));
            }));
    };

    struct made_body {
        std::string body;
        std::optional<std::wstring> failure;
    };
    auto made = std::make_shared<made_body>();
    const auto send = [stages, client = &client, request, made, on_reply, deliver] {
        const auto fail = [&](std::wstring text) {
            stages->finish();
            Result failed;
            failed.error = std::move(text);
            deliver(std::move(failed));
        };
        if (made->failure)
            return fail(std::move(*made->failure));
        async::async_operation_handle<http_request> sending;
        try {
            // The body is the transport's from here on.
            sending = client->request(request.type, request.url, request.headers, std::move(made->body),
                                      request.transfer_timeout);
        } catch (const std::exception& e) {
            return fail(utf::from_utf8_lossy(e.what()));
        }
        sending.get()->set_callback(on_reply);
        stages->advance(std::move(sending));
    };
    stages->advance(queue.post_background(
        [make_body = request.make_body, made](const std::atomic<bool>& stop) {
            if (stop)
                return;
            try {
                made->body = make_body();
            } catch (const std::exception& e) {
                made->failure = utf::from_utf8_lossy(e.what());
            } catch (...) {
                made->failure = L"the request could not be made";
            }
        },
        send));
    return handle;
}

} // namespace quobit::net
