/*
 * Checks what a loadable document does on its own, apart from files, clouds and chats: how it
 * answers while nothing is loaded, what it announces when a real document is installed, and how it
 * passes on that document's signals and saves. A stub plays the real document and is handed over
 * through the protected steps that a test subclass opens up. The fixture listens from the start
 * and notes signals as strings in order. The manual queue matters for saves, whose completions
 * arrive when it is run.
 */
#include "quobit/session/loadable_document.h"

#include "quobit/runtime/string_converter.h"
#include "support/manual_event_queue.h"
#include "support/result_recorder.h"

#include <boost/signals2/connection.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using events_type = std::vector<std::string>;

// A real document that counts its saves and tells when it is deleted.
class stub_document : public quobit::document {
public:
    // `deleted`, when given, must outlive the stub, since the destructor writes to it.
    stub_document(quobit::async::event_queue& queue, std::wstring name, bool modified, bool* deleted = nullptr)
        : queue_(queue), name_(std::move(name)), modified_(modified), deleted_(deleted)
    {}
    ~stub_document() override
    {
        if (deleted_)
            *deleted_ = true;
    }

    std::wstring get_name() const override { return name_; }
    bool is_modified() const override { return modified_; }
    // Completes through the queue with no error and the value false. The loadable document's own
    // save while loading yields true, so the value tells which of the two answered.
    handle_type save(const save_completion& completion) override
    {
        // Counted at the call, so a test can see that the save was passed on before the queue
        // runs.
        ++saves;
        return queue_.post_action([completion] { completion({std::wstring(), false}); });
    }

    // A rename, announced as the real documents do.
    void rename(const std::wstring& name)
    {
        // Set before the signal, so a listener that asks for the name gets the new one.
        name_ = name;
        name_changed(name);
    }

    int saves = 0;

private:
    quobit::async::event_queue& queue_;
    std::wstring name_;
    bool modified_;
    bool* deleted_;
};

// The loadable document with its protected steps open to the test.
class test_loadable_document : public quobit::loadable_document {
public:
    explicit test_loadable_document(quobit::async::event_queue& queue) : loadable_document(L"Report.txt", queue) {}

    using loadable_document::fail_load;
    using loadable_document::set_loaded_document;
};

class loadable_document_test : public ::testing::Test {
protected:
    // The member initializers have already run here, so `doc` exists and its first signal can't be
    // missed.
    loadable_document_test() { listen(*doc); }

    // Notes every signal of `target` among the events.
    void listen(quobit::loadable_document& target)
    {
        connections.emplace_back(
            target.modified_changed.connect([this](bool m) { events.push_back(m ? "modified" : "saved"); }));
        connections.emplace_back(target.name_changed.connect(
            [this](const std::wstring& name) { events.push_back("name " + quobit::wide_to_utf8(name)); }));
        connections.emplace_back(target.autosave_started.connect([this] { events.push_back("autosave"); }));
        connections.emplace_back(target.autosave_finished.connect(
            [this](const std::wstring& error) { events.push_back("autosaved " + quobit::wide_to_utf8(error)); }));
        // Asks the announced document for its name, which shows that it is usable while the signal
        // is being sent.
        connections.emplace_back(target.loaded.connect(
            [this](quobit::document* d) { events.push_back("loaded " + quobit::wide_to_utf8(d->get_name())); }));
        connections.emplace_back(target.load_failed.connect(
            [this](const std::wstring& error) { events.push_back("failed " + quobit::wide_to_utf8(error)); }));
    }

    stub_document* install(std::wstring name, bool modified, bool* deleted = nullptr)
    {
        auto real = std::make_unique<stub_document>(queue, std::move(name), modified, deleted);
        // Taken before ownership moves to `doc`. The pointer is good until another document is
        // installed or `doc` is destroyed.
        stub_document* raw = real.get();
        doc->set_loaded_document(std::move(real));
        return raw;
    }

    support::manual_event_queue queue;
    // Declared after the queue it is given, so it is also destroyed before it.
    std::unique_ptr<test_loadable_document> doc = std::make_unique<test_loadable_document>(queue);
    events_type events;
    std::vector<boost::signals2::scoped_connection> connections;
};

TEST_F(loadable_document_test, while_loading_it_is_unmodified_without_document_or_error)
{
    EXPECT_EQ(doc->get_name(), L"Report.txt");
    EXPECT_FALSE(doc->is_modified());
    EXPECT_EQ(doc->get_loaded_document(), nullptr);
    EXPECT_EQ(doc->get_load_error(), L"");
}

// While loading there is nothing to save, so a save counts as done. Its completion must still come
// through the queue, not during the call, and must not depend on the document, which is destroyed
// in between.
TEST_F(loadable_document_test, save_while_loading_succeeds_on_a_later_turn_even_after_the_document_is_gone)
{
    support::result_recorder<bool> saved;
    doc->save(saved.callback()).release();
    // A save without a completion is allowed; it must run through the queue without calling
    // anything, so the count below stays at one.
    doc->save({}).release();
    EXPECT_EQ(saved.count(), 0u);
    doc.reset();
    queue.impl().run_pending();
    ASSERT_EQ(saved.count(), 1u);
    EXPECT_EQ(saved.last().error, L"");
    EXPECT_EQ(saved.last().value, true);
}

// The order lets a listener of `loaded` find the modified state and the name already announced.
// The second row is installed over the modified document of the first, and still no "saved" is
// expected: an unmodified document is installed without a modified signal.
TEST_F(loadable_document_test, installing_announces_modified_state_name_and_document_in_that_order)
{
    struct row {
        bool modified;
        events_type expected;
    };
    for (const row& r : {row{true, {"modified", "name Report (final).txt", "loaded Report (final).txt"}},
                         row{false, {"name Report (final).txt", "loaded Report (final).txt"}}}) {
        events.clear();
        stub_document* real = install(L"Report (final).txt", r.modified);
        EXPECT_EQ(events, r.expected) << "modified " << r.modified;
        EXPECT_EQ(doc->get_loaded_document(), real);
        EXPECT_EQ(doc->is_modified(), r.modified);
        // The real document's name replaces "Report.txt", the name given for the time of loading.
        EXPECT_EQ(doc->get_name(), L"Report (final).txt");
    }
}

TEST_F(loadable_document_test, the_real_documents_signals_are_forwarded_and_its_name_is_the_name)
{
    stub_document* real = install(L"a.txt", false);
    // Drops the signals of the installation, leaving what the stub sends next.
    events.clear();
    real->autosave_started();
    real->autosave_finished(L"disk full");
    real->modified_changed(true);
    real->rename(L"b.txt");
    // One entry per signal, with the arguments intact; a doubled connection would show as a
    // repeated entry.
    EXPECT_EQ(events, (events_type{"autosave", "autosaved disk full", "modified", "name b.txt"}));
    EXPECT_EQ(doc->get_name(), L"b.txt");
}

TEST_F(loadable_document_test, save_after_loading_is_the_real_documents_save)
{
    stub_document* real = install(L"a.txt", true);
    support::result_recorder<bool> saved;
    auto handle = doc->save(saved.callback());
    // Already one before the queue runs: the call goes straight to the real document.
    EXPECT_EQ(real->saves, 1);
    queue.impl().run_pending();
    ASSERT_EQ(saved.count(), 1u);
    // False is the stub's answer, so the result was passed through unchanged.
    EXPECT_EQ(saved.last().value, false);
}

TEST_F(loadable_document_test, a_second_document_replaces_and_silences_the_first)
{
    bool first_deleted = false;
    install(L"a.txt", false, &first_deleted);
    install(L"b.txt", false);
    // The loadable document owns what is installed, and replacing it deletes the old one at once.
    // The pointer returned by the first `install` is therefore not kept.
    EXPECT_TRUE(first_deleted);
    events.clear();
    ASSERT_NE(doc->get_loaded_document(), nullptr);
    doc->get_loaded_document()->modified_changed(true);
    // A single entry shows that the second document is connected, and just once.
    EXPECT_EQ(events, (events_type{"modified"}));
}

// Failing leaves the document unmodified and without a loaded document, but keeps the text,
// because a signal reaches only those connected when it is sent.
TEST_F(loadable_document_test, a_failure_is_announced_once_and_stays_readable_for_later_listeners)
{
    doc->fail_load(L"Failed to load document content: Can't open file \"x\"");
    EXPECT_EQ(events, (events_type{"failed Failed to load document content: Can't open file \"x\""}));
    EXPECT_EQ(doc->get_loaded_document(), nullptr);
    EXPECT_FALSE(doc->is_modified());

    // A view made now finds the text without waiting for a signal.
    events.clear();
    // Connects a second set of listeners to the same document; the empty events below show that
    // the failure isn't sent again for them, not even from the queue.
    listen(*doc);
    EXPECT_EQ(doc->get_load_error(), L"Failed to load document content: Can't open file \"x\"");
    queue.impl().run_pending();
    EXPECT_TRUE(events.empty());
}

TEST_F(loadable_document_test, destroying_a_loaded_document_deletes_the_real_one)
{
    bool deleted = false;
    install(L"a.txt", false, &deleted);
    // `deleted` is set in the stub's destructor, so the check that follows proves that the real
    // document went together with its owner.
    doc.reset();
    EXPECT_TRUE(deleted);
}

} // namespace
