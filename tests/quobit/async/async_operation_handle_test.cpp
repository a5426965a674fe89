/*
 * Checks the handle that owns a posted operation: who holds it after a move, and when the
 * operation is cancelled or freed. Operations come from a hand-driven queue, and its
 * live_operation_count shows whether one has been freed. Releasing a handle gives up interest
 * without stopping the action, while cancelling stops the action without giving up the handle. An
 * operation leaves the queue's list once it has finished and its handle is gone, whichever comes
 * last.
 */
#include "quobit/async/async_operation_handle.h"

#include "quobit/async/abstract_async_operation.h"
#include "support/manual_event_queue.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

using quobit::async::abstract_async_operation;
using quobit::async::async_operation_handle;
using quobit::async::simple_async_operation;
using support::manual_event_queue;

namespace {

// An operation has one owner at a time, so a handle can be moved but not copied.
static_assert(!std::is_copy_constructible_v<async_operation_handle<simple_async_operation>>);
static_assert(!std::is_copy_assignable_v<async_operation_handle<simple_async_operation>>);
static_assert(std::is_nothrow_move_constructible_v<async_operation_handle<simple_async_operation>>);
// A handle converts towards the abstract operation but not back, since an abstract one need not be
// a simple operation.
static_assert(std::is_convertible_v<async_operation_handle<simple_async_operation>&&,
                                    async_operation_handle<abstract_async_operation>>);
static_assert(!std::is_convertible_v<async_operation_handle<abstract_async_operation>&&,
                                     async_operation_handle<simple_async_operation>>);

// What every operation that other parts return looks like: a handle of the
// abstract interface.
async_operation_handle<abstract_async_operation> start_work(manual_event_queue& queue, int& runs)
{
    // The temporary handle converts to the abstract one on return. The counter is captured by
    // reference and must outlive the queued action.
    return queue.post_action([&runs] { ++runs; });
}

TEST(async_operation_handle, moves_into_a_handle_of_the_abstract_operation)
{
    manual_event_queue queue;
    int runs = 0;
    auto simple = queue.post_action([&] { ++runs; });
    // Kept before the move, because the source handle is empty afterwards.
    simple_async_operation* operation = simple.get();

    async_operation_handle<abstract_async_operation> handle = std::move(simple);
    EXPECT_FALSE(simple);
    // The cast gives the base address of the same object, which is what the converted handle must
    // hold.
    EXPECT_EQ(handle.get(), static_cast<abstract_async_operation*>(operation));

    queue.impl().run_pending();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.live_operation_count(), 1u);
    // Assigning an empty handle releases the old operation, which has finished and so is freed at
    // once.
    handle = {};
    EXPECT_EQ(queue.live_operation_count(), 0u) << "released through the abstract interface";
}

TEST(async_operation_handle, cancels_through_the_abstract_operation)
{
    manual_event_queue queue;
    int runs = 0;
    auto handle = start_work(queue, runs);
    handle.cancel();
    handle.cancel(); // any number of times
    queue.impl().run_pending();
    EXPECT_EQ(runs, 0);
}

TEST(async_operation_handle, reassigning_releases_the_previous_operation_without_cancelling_it)
{
    manual_event_queue queue;
    int first = 0, second = 0;
    async_operation_handle<abstract_async_operation> handle = start_work(queue, first);
    // The first operation loses its handle here but is still queued, so two are alive until the
    // queue runs.
    handle = queue.post_action([&] { ++second; }); // converting assignment
    EXPECT_EQ(queue.live_operation_count(), 2u);

    queue.impl().run_pending();
    EXPECT_EQ(first, 1) << "the replaced operation still completes";
    EXPECT_EQ(second, 1);
    EXPECT_EQ(queue.live_operation_count(), 1u) << "only the held one is left";

    // The new operation is added before the finished one is let go, so the count ends at 1 again.
    handle = start_work(queue, first); // same-type assignment of a finished operation
    EXPECT_EQ(queue.live_operation_count(), 1u) << "the finished one is freed at once";
}

TEST(async_operation_handle, cancel_and_release_stops_the_completion_and_empties_the_handle)
{
    manual_event_queue queue;
    int runs = 0;
    auto handle = start_work(queue, runs);
    // The cancel has to come first: after a release the handle is empty and can no longer reach
    // the operation.
    handle.cancel_and_release();
    EXPECT_FALSE(handle);
    queue.impl().run_pending();
    EXPECT_EQ(runs, 0);
    // Checked only after the queue has run, since a cancelled operation stays in the list until
    // its turn.
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

TEST(async_operation_handle, moving_and_empty_handles_release_nothing_twice)
{
    manual_event_queue queue;
    int runs = 0;
    auto a = queue.post_action([&] { ++runs; });
    auto* operation = a.get();

    auto b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), operation);
    // The reference keeps the self-move from being plain to the compiler, which might warn about
    // it.
    auto& alias = b;
    b = std::move(alias); // self-move keeps the operation
    EXPECT_EQ(b.get(), operation);
    // A self-move that released first would have set this flag on an operation still in use.
    EXPECT_FALSE(b.get()->released);

    // Empty handles: every call is harmless.
    a.cancel();
    // The handle was emptied by the move above, so these calls must not reach the operation that b
    // now owns.
    a.release();
    a.cancel_and_release();
    a = {};

    queue.impl().run_pending();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(queue.live_operation_count(), 1u);
    b.release();
    // The first release empties the handle, so the second finds nothing to free.
    b.release();
    EXPECT_EQ(queue.live_operation_count(), 0u);
}

} // namespace
