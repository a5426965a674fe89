/*
 * Keeps a list of calls, each moving through its states by its id, and writes the whole list to
 * the store after a change, except when an agent closes. A call usually enters as running, goes
 * out with a request, and is erased once delivered; a failed request makes it due again, a refused
 * one puts it in doubt. Changes from a closed owner are dropped first. The constructor turns saved
 * calls back into due or in-doubt entries, so the list resumes where the last save left it.
 */
#include "quobit/ai/owed_calls.h"

#include <algorithm>
#include <utility>

namespace quobit::ai {

owed_calls::owed_calls(std::unique_ptr<owed_call_store> store) : store_(std::move(store))
{
    if (!store_)
        return;
    for (owed_call& saved : store_->load()) {
        // A call without an id could not be matched later, and of two saved calls with the same id
        // the first one wins.
        if (saved.call.call_id.empty() || find(saved.call.call_id))
            continue;
        if (saved.call.output.empty())
            saved.call.output = stopped_turn_output;
        entries_.push_back({std::move(saved.call), saved.in_doubt ? state::in_doubt : state::due});
    }
}

// The pointer leads into the vector, so it holds only until an entry is added or erased.
owed_calls::entry* owed_calls::find(const std::string& id)
{
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.call.call_id == id; });
    return it == entries_.end() ? nullptr : &*it;
}

bool owed_calls::ignores(int owner) const
{
    return closed_ || std::find(closed_owners_.begin(), closed_owners_.end(), owner) != closed_owners_.end();
}

void owed_calls::called(const std::string& id, const std::wstring& name, int owner)
{
    if (ignores(owner))
        return;
    // An id already listed starts over as running in its old place, so an id never has two
    // entries.
    if (entry* known = find(id)) {
        known->call.name = name;
        known->call.output = stopped_turn_output;
        known->at = state::running;
        known->owner = owner;
    } else {
        entries_.push_back({{id, name, stopped_turn_output}, state::running, owner});
    }
    save();
}

void owed_calls::sending(const std::string& id, int owner)
{
    if (ignores(owner))
        return;
    // An id that is not listed is ignored: only a call announced before can go out.
    if (entry* known = find(id)) {
        known->at = state::out;
        known->owner = owner;
        save();
    }
}

std::vector<unanswered_call> owed_calls::take_due(int owner)
{
    if (ignores(owner))
        return {};
    std::vector<unanswered_call> taken;
    for (entry& e : entries_) {
        if (e.at == state::due) {
            taken.push_back(e.call);
            // Marked out before the save, so the store already shows the call as in doubt while
            // the request is under way. If the program ends then, the next load does not take it
            // for a due call and send its output twice.
            e.at = state::out;
            e.owner = owner;
        }
    }
    if (!taken.empty())
        save();
    return taken;
}

void owed_calls::delivered(const std::vector<std::string>& ids, bool took_message, int owner)
{
    if (ignores(owner))
        return;
    // With a in doubt, b out and c due, delivering b with a message leaves only c; without a
    // message, a stays as well.
    const auto settled = [&](const entry& e) {
        return (took_message && e.at == state::in_doubt)
            || std::find(ids.begin(), ids.end(), e.call.call_id) != ids.end();
    };
    const auto removed = std::remove_if(entries_.begin(), entries_.end(), settled);
    if (removed == entries_.end())
        return;
    entries_.erase(removed, entries_.end());
    save();
}

void owed_calls::give_back(const std::vector<std::string>& ids, const std::wstring& output, int owner)
{
    if (ignores(owner))
        return;
    bool changed = false;
    for (const std::string& id : ids) {
        entry* known = find(id);
        if (!known)
            continue;
        // An empty text keeps the output the call already has, so it can be sent again unchanged.
        if (!output.empty())
            known->call.output = output;
        known->at = state::due;
        changed = true;
    }
    if (changed)
        save();
}

bool owed_calls::refused(const std::string& id, int owner)
{
    if (ignores(owner))
        return false;
    entry* known = find(id);
    if (!known) {
        // A reply still awaited may bring it: its turn will answer it.
        if (awaited_replies_ > 0)
            return false;
        // Its reply never arrived: the tool is unknown as well.
        entries_.push_back({{id, std::wstring(), stopped_turn_output}, state::due});
        save();
        return true;
    }
    if (known->at == state::running || known->at == state::out)
        return false;
    // The outcome of the earlier output is unknown, so the stopped text replaces it; a call
    // already due keeps the text it has.
    if (known->at == state::in_doubt)
        known->call.output = stopped_turn_output;
    known->at = state::due;
    save();
    return true;
}

void owed_calls::hold_back(const std::vector<std::string>& ids, int owner)
{
    if (ignores(owner))
        return;
    bool changed = false;
    for (const std::string& id : ids) {
        entry* known = find(id);
        // A running call has sent no output yet, so there is nothing to doubt.
        if (!known || known->at == state::running)
            continue;
        known->at = state::in_doubt;
        changed = true;
    }
    if (changed)
        save();
}

void owed_calls::close(int owner)
{
    if (ignores(owner))
        return;
    closed_owners_.push_back(owner);
    // What is saved says so already: nothing is saved now, so that a chat
    // left for good (its key removed) is not written back as its agent goes.
    for (entry& e : entries_) {
        // Calls of other owners go on, and this owner's due or in-doubt calls already have a state
        // that outlives it.
        if (e.owner != owner)
            continue;
        if (e.at == state::running) {
            e.call.output = stopped_turn_output;
            e.at = state::due;
        } else if (e.at == state::out) {
            e.at = state::in_doubt;
        }
    }
}

std::vector<unanswered_call> owed_calls::due() const
{
    std::vector<unanswered_call> calls;
    for (const entry& e : entries_)
        if (e.at == state::due)
            calls.push_back(e.call);
    return calls;
}

bool owed_calls::has_open_call() const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const entry& e) { return e.at == state::running || e.at == state::out; });
}

// Writes each call as it should look after a restart: running becomes due with the stopped text,
// out becomes in doubt with its own output. Only the copy is altered, so the entries in memory
// keep their live states.
void owed_calls::save()
{
    if (!store_)
        return;
    std::vector<owed_call> kept;
    kept.reserve(entries_.size());
    for (const entry& e : entries_) {
        owed_call saved{e.call, false};
        if (e.at == state::running)
            saved.call.output = stopped_turn_output;
        saved.in_doubt = e.at == state::out || e.at == state::in_doubt;
        kept.push_back(std::move(saved));
    }
    store_->save(kept);
}

} // namespace quobit::ai
