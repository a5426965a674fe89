#pragma once

#include <memory>

namespace quobit {

// Lets a completion that may run after its object is gone find out whether the
// object still exists. The object holds the token as a member; a completion
// captures `watch()` and asks the watcher before it touches the object.
class liveness_token {
public:
    class watcher {
    public:
        bool alive() const noexcept { return !alive_.expired(); }

    private:
        friend class liveness_token;
        explicit watcher(std::weak_ptr<const char> alive) : alive_(std::move(alive)) {}

        std::weak_ptr<const char> alive_;
    };

    liveness_token() : alive_(std::make_shared<const char>()) {}
    liveness_token(const liveness_token&) = delete;
    liveness_token& operator=(const liveness_token&) = delete;

    watcher watch() const { return watcher(alive_); }

private:
    std::shared_ptr<const char> alive_;
};

} // namespace quobit
