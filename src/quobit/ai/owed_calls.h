#pragma once

#include "quobit/ai/owed_call.h"
#include "quobit/ai/owed_call_store.h"
#include "quobit/ai/unanswered_call.h"

#include <memory>
#include <string>
#include <vector>

namespace quobit::ai {

// The function calls of one conversation that the service has not yet got an
// output for. The service takes no new input of a conversation while one of
// its calls lacks an output, and refuses a second output for a call, so every
// call the model makes is followed here from the moment it arrives until the
// service has taken its output:
//
// - running: the tool runs, or is about to;
// - out: a request carrying its output is under way;
// - due: its output (an error text) waits for the next message;
// - in doubt: restored from the store after its output went out in an earlier
//   life, without an answer; or held back after the service refused a
//   message that carried it, since the service may have its output already.
//
// With a store, every change is saved at once, a running call as due with
// "error: the turn was stopped" and a call that is out as in doubt: that is
// what they are once the agent or the program is gone.
//
// Several agents of one conversation (two tabs on one chat) share one list:
// each joins it under a number of its own and passes it with every change, so
// that a turn of one agent knows the calls that another is answering. The
// number 0 stands for an agent that never joined (a list of one agent).
class owed_calls {
public:
    // Starts with what `store` (may be null) holds.
    explicit owed_calls(std::unique_ptr<owed_call_store> store = nullptr);

    owed_calls(const owed_calls&) = delete;
    owed_calls& operator=(const owed_calls&) = delete;

    // A new agent of the conversation: the number it passes from now on.
    int join() { return ++last_owner_; }

    // The model made the call `id` of the tool `name`.
    void called(const std::string& id, const std::wstring& name, int owner = 0);
    // A request carrying the output of `id` goes out.
    void sending(const std::string& id, int owner = 0);
    // The due calls, now out with the request that starts a turn.
    std::vector<unanswered_call> take_due(int owner = 0);
    // The service answered the request that carried `ids`: it has their
    // outputs. When the request brought a message, the service took new
    // input, so no call made before it lacks an output: those in doubt go too.
    void delivered(const std::vector<std::string>& ids, bool took_message, int owner = 0);
    // The request that carried `ids` did not reach the service: they are due
    // again, with `output` (their own output when empty).
    void give_back(const std::vector<std::string>& ids, const std::wstring& output, int owner = 0);
    // The service refused new input because `id` lacks an output. True when the
    // call is now due, answered as stopped: it was due, in doubt, or never
    // heard of while no request of the conversation awaits its reply (its
    // reply was lost with the program); false for a call that a running turn
    // of this conversation is still answering, or may be about to hear of.
    bool refused(const std::string& id, int owner = 0);

    // A request of the conversation went out, and its reply (which may bring
    // a call) is awaited; `reply_ended` once it came, failed or was given up.
    void reply_awaited() { ++awaited_replies_; }
    void reply_ended()
    {
        if (awaited_replies_ > 0)
            --awaited_replies_;
    }
    // The service refused the request that carried `ids` for another reason:
    // it took none of them, but it may refuse one for having its output
    // already (an earlier request carried it and failed after the service
    // took it). They wait in doubt, for the service to name those it lacks.
    void hold_back(const std::vector<std::string>& ids, int owner = 0);

    // The agent goes: what is saved stands, and nothing changes from now on.
    // Its requests, cancelled as it goes, would give their calls back as
    // stopped, though the service may have taken the outputs they carried.
    void close() { closed_ = true; }
    // The agent `owner` goes: its running calls are due as stopped, those it
    // has out are in doubt (as saved), and nothing it does changes the list
    // from now on. The other agents of the conversation go on with it.
    void close(int owner);

    // The due calls, in the order the model made them.
    std::vector<unanswered_call> due() const;
    // Whether a call is running or out in this conversation's current life.
    bool has_open_call() const;

private:
    enum class state { running, out, due, in_doubt };
    struct entry {
        unanswered_call call;
        state at = state::running;
        // The agent whose turn runs it or has it out.
        int owner = 0;
    };

    entry* find(const std::string& id);
    // Whether changes from `owner` no longer count.
    bool ignores(int owner) const;
    void save();

    std::unique_ptr<owed_call_store> store_;
    std::vector<entry> entries_;
    int awaited_replies_ = 0;
    bool closed_ = false;
    int last_owner_ = 0;
    std::vector<int> closed_owners_;
};

} // namespace quobit::ai
