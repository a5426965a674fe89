#pragma once

// The model -> widget half of a text view: the widget's document mirrors a
// text model and the widget's cursor mirrors its selection. Every change of
// the model, whoever makes it (typing, undo and redo, a direct edit by another
// component), is applied to the widget incrementally from the model's
// signals; every change of the selection moves the widget's cursor. The
// mirror only reads the model and the selection.
//
// A large text goes into a document of its own on a thread of its own, so
// that the window keeps answering however long the widget's document takes
// to build: the mirror copies the text a slice at a time between events
// (starting again should the model change meanwhile), a thread fills a new
// document from the slices as they come, and once it is full the changes
// that the model saw meanwhile are applied to it and the caller puts it into
// the widget. Until
// then the widget shows an empty document and `filling()` is true.
//
// An edit of many code units (a large paste, the Undo of a large delete,
// everything deleted) takes the same way: rather than inserting or removing
// it in the widget's document, which would hold the window for as long, the
// mirror shows the model's new text in a new document, filled on the thread
// while the widget shows its old one read-only, or at once when the new text
// is small. The old document is destroyed on a thread of its own.

#include "tmvc/position.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/text_option.h"
#include "tmvc/qt/native/widget_text.h"
#include "tmvc/range.h"
#include "tmvc/reentrancy_guard.h"

#include <QAbstractEventDispatcher>
#include <QFont>
#include <QMetaObject>
#include <QSizeF>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QThread>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tmvc::qt::native {

template <class Model, class SelectionModel>
class text_view_mirror {
public:
    // A text of more code units than this goes in on a thread of its own,
    // and a change of more code units than this shows the text anew.
    static constexpr std::size_t background_fill_units = std::size_t(1) << 18;

    // A filled document for the widget; the callee puts it in and owns it.
    using hand_over = std::function<void(QTextDocument* document)>;

    explicit text_view_mirror(QTextEdit& edit) : edit_(edit) {}

    ~text_view_mirror()
    {
        abandon_fill();
        disposal_.reset();
    }

    text_view_mirror(const text_view_mirror&) = delete;
    text_view_mirror& operator=(const text_view_mirror&) = delete;

    // Called on the filling thread with the full document, set up as the
    // widget's (font, text option, page): to give it a layout, say. It may
    // touch nothing but the document.
    using prepare = std::function<void(QTextDocument& document)>;

    // Loads the model's text into the widget, shows the selection, and from
    // then on mirrors both. A large text is filled into a new document in
    // the background, which `done` puts into the widget on a later turn (it
    // must; the selection is shown after it returns). A small one goes into
    // the widget's own document at once, without calling `done`.
    void attach(Model& model, SelectionModel& selection, hand_over done = {}, prepare on_thread = {})
    {
        model_ = &model;
        selection_ = &selection;
        inserted_connection_ = model.inserted.connect([this](const range& r) { on_inserted(r); });
        erased_connection_ = model.erased.connect([this](const range& r) { on_erased(r); });
        replaced_connection_ = model.replaced.connect([this](const range& r) { on_replaced(r); });
        selection_connection_ = selection.changed.connect([this] { on_selection_changed(); });
        const reentrancy_guard writing(mirroring_);
        edit_.setPlainText(QString());
        hand_over_ = std::move(done);
        prepare_ = std::move(on_thread);
        if (hand_over_ && needs_background(model)) {
            fill_in_background();
            return;
        }
        QTextCursor cursor(edit_.document());
        cursor.beginEditBlock();
        insert_model_text(cursor, model);
        cursor.endEditBlock();
        show_selection();
    }

    // True while a large text is being filled into a document of its own:
    // the widget shows none of it yet, or the text before a large edit,
    // read-only.
    bool filling() const { return static_cast<bool>(fill_); }
    // A large text is being filled into a document of its own (`filling()`
    // is true from now on).
    boost::signals2::signal<void()> fill_started;
    // A text filled into a document of its own (in the background, or at
    // once after a large edit) has been handed over and its selection shown.
    boost::signals2::signal<void()> filled;

    // Destroys a document that the widget no longer shows, on a thread of
    // its own: a large one takes as long to take apart as to build. Nothing
    // may refer to it any more (no cursor, no connection, no parent).
    void dispose(QTextDocument* document)
    {
        if (!document)
            return;
        // A small one (the widget's first, empty one, say) goes at once.
        if (std::size_t(document->characterCount()) <= background_fill_units) {
            delete document;
            return;
        }
        if (!disposal_)
            disposal_ = std::make_unique<document_disposal>();
        // Its timers (its layout's pending work) end here: moved to no
        // thread, an object with timers has them registered again on a turn
        // of that thread, which never comes, and the record of them is lost.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            dispatcher->unregisterTimers(document);
            for (QObject* child : document->findChildren<QObject*>())
                dispatcher->unregisterTimers(child);
        }
        // Belongs to no thread from now on, so that the disposing one may
        // destroy it and its children.
        document->moveToThread(nullptr);
        disposal_->give(document);
    }

    // True while the mirror itself writes into the widget's document.
    bool mirroring() const { return mirroring_; }
    bool suspended() const { return suspended_; }

    // For a change that the widget already shows and that now goes into the
    // model: while the guard lives, the model's signals are not mirrored back
    // and the widget's cursor stays where the widget put it.
    [[nodiscard]] reentrancy_guard suspend() { return reentrancy_guard(suspended_); }

    // Moves the widget's cursor to the selection. A cursor already there is
    // left alone: setting it again would make the widget work out anew
    // whether the caret is in view and repaint it, at every typed key.
    void show_selection()
    {
        if (!selection_ || fill_)
            return;
        const QTextDocument& document = *edit_.document();
        const int anchor = document_position(document, selection_->anchor());
        const int caret = document_position(document, selection_->caret());
        const QTextCursor current = edit_.textCursor();
        if (current.anchor() == anchor && current.position() == caret)
            return;
        QTextCursor cursor = current;
        cursor.setPosition(anchor, QTextCursor::MoveAnchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        edit_.setTextCursor(cursor);
    }

private:
    void on_inserted(const range& r)
    {
        if (suspended_)
            return;
        const bool large = large_in_model(r);
        if (fill_) {
            if (!copy_again(large))
                fill_->changes.push_back({change::insert, r, to_widget_text(model_->text_of_range(r))});
            return;
        }
        if (large && show_anew())
            return;
        const reentrancy_guard writing(mirroring_);
        change_range(&edit_, r.start, r.start,
                     [&](QTextCursor& cursor) { cursor.insertText(to_widget_text(model_->text_of_range(r))); });
    }

    // `r` addresses the text before the erase, which the widget still holds.
    void on_erased(const range& r)
    {
        if (suspended_)
            return;
        const bool large = !fill_ && large_in_widget(r);
        if (fill_) {
            // The document being filled holds the text before the erase: its
            // size is not the widget's to tell, and a changed one is filled anew.
            if (!copy_again(r.end.line - r.start.line > background_fill_units))
                fill_->changes.push_back({change::erase, r, {}});
            return;
        }
        if (large && show_anew())
            return;
        const reentrancy_guard writing(mirroring_);
        change_range(&edit_, r.start, r.end, [](QTextCursor& cursor) { cursor.removeSelectedText(); });
    }

    // Characters replaced in place; the widget's cursor stays where it was
    // until the selection moves it.
    void on_replaced(const range& r)
    {
        if (suspended_)
            return;
        const bool large = large_in_model(r);
        if (fill_) {
            if (!copy_again(large))
                fill_->changes.push_back({change::replace, r, to_widget_text(model_->text_of_range(r))});
            return;
        }
        if (large && show_anew())
            return;
        const reentrancy_guard writing(mirroring_);
        const QTextCursor current = edit_.textCursor();
        const position anchor = anchor_of(current);
        const position caret = caret_of(current);
        change_range(&edit_, r.start, r.end,
                     [&](QTextCursor& cursor) { cursor.insertText(to_widget_text(model_->text_of_range(r))); });
        edit_.setTextCursor(cursor_for_range(&edit_, anchor, caret));
    }

    // Because the selection follows the model's late signals, the widget
    // already holds the changed text here.
    void on_selection_changed()
    {
        if (!suspended_)
            show_selection();
    }

    // ---- large changes -------------------------------------------------------

    // Whether a change of the model's range `r` (which the model holds) is
    // too large to be made in the widget's document while the window waits.
    bool large_in_model(const range& r) const
    {
        if (r.end.line - r.start.line > background_fill_units)
            return true;
        if (r.start.line == r.end.line)
            return r.end.column - r.start.column > background_fill_units;
        std::size_t units = model_->line_length(r.start.line) - r.start.column + r.end.column;
        for (std::size_t line = r.start.line + 1; line < r.end.line; ++line)
            units += model_->line_length(line) + 1;
        return units > background_fill_units;
    }

    // The same for a range of the text that the widget shows.
    bool large_in_widget(const range& r) const
    {
        if (r.end.line - r.start.line > background_fill_units)
            return true;
        const QTextDocument& document = *edit_.document();
        return std::size_t(document_position(document, r.end) - document_position(document, r.start))
            > background_fill_units;
    }

    static bool needs_background(const Model& model)
    {
        return model.line_count() > background_fill_units || text_units(model) > background_fill_units;
    }

    // After a large change of the model: the widget is to show the model's
    // text in a new document, filled in the background when it is large (the
    // widget keeps the old one meanwhile, read-only) and at once when it is
    // not. False when the mirror has no one to hand a document to.
    bool show_anew()
    {
        if (!hand_over_)
            return false;
        if (needs_background(*model_)) {
            fill_in_background();
            return true;
        }
        auto* document = new QTextDocument;
        document->setUndoRedoEnabled(false);
        document_setting::of(*edit_.document()).apply_to(*document);
        {
            QTextCursor cursor(document);
            cursor.beginEditBlock();
            insert_model_text(cursor, *model_);
            cursor.endEditBlock();
        }
        {
            const reentrancy_guard writing(mirroring_);
            hand_over_(document);
        }
        show_selection();
        filled();
        return true;
    }

    // Destroys the documents given to it, one after the other, on a thread
    // of its own; the last ones before it goes.
    class document_disposal {
    public:
        document_disposal()
            : thread_([this] {
                  std::unique_lock lock(mutex_);
                  for (;;) {
                      given_.wait(lock, [this] { return closing_ || !documents_.empty(); });
                      if (documents_.empty())
                          return;
                      QTextDocument* document = documents_.front();
                      documents_.pop_front();
                      lock.unlock();
                      delete document;
                      lock.lock();
                  }
              })
        {}

        ~document_disposal()
        {
            {
                const std::lock_guard lock(mutex_);
                closing_ = true;
            }
            given_.notify_one();
            thread_.join();
        }

        document_disposal(const document_disposal&) = delete;
        document_disposal& operator=(const document_disposal&) = delete;

        void give(QTextDocument* document)
        {
            {
                const std::lock_guard lock(mutex_);
                documents_.push_back(document);
            }
            given_.notify_one();
        }

    private:
        std::mutex mutex_;
        std::condition_variable given_;
        std::deque<QTextDocument*> documents_;
        bool closing_ = false;
        std::thread thread_;
    };

    // ---- filling in the background -----------------------------------------

    // A change of the model made while the text is being filled, as the
    // widget would have applied it: positions of the text before the change.
    struct change {
        enum kind_type { insert, erase, replace } kind;
        range where;
        QString text;
    };

    // What the filling thread and the mirror share.
    struct fill_state {
        std::mutex mutex;
        std::condition_variable given;
        std::atomic<bool> abandoned{false};
        // The slices copied and not yet filled in, and whether the last one
        // has been given.
        std::deque<QString> pieces;
        bool all_given = false;
        // Set by the thread once the document is full and belongs to the
        // widget's thread; taken by whoever comes first.
        QTextDocument* document = nullptr;
    };

    // How the widget's document is set up, for the one filled in its place.
    struct document_setting {
        QFont font;
        QTextOption option;
        qreal margin = 0;
        QSizeF page;

        static document_setting of(const QTextDocument& document)
        {
            return {document.defaultFont(), document.defaultTextOption(), document.documentMargin(),
                    document.pageSize()};
        }

        // Only what differs: each new value tells the document's layout
        // that all of the text has changed.
        void apply_to(QTextDocument& document) const
        {
            if (document.defaultFont() != font)
                document.setDefaultFont(font);
            if (!same_text_option(document.defaultTextOption(), option))
                document.setDefaultTextOption(option);
            if (document.documentMargin() != margin)
                document.setDocumentMargin(margin);
            if (document.pageSize() != page)
                document.setPageSize(page);
        }
    };

    // What the mirror keeps while the text is being filled.
    struct fill_job {
        std::shared_ptr<fill_state> state;
        std::thread thread;
        document_setting setting;
        // While the text is copied for the thread, a slice at a time: the
        // next line to copy.
        bool copying = true;
        std::size_t next_line = 0;
        int restarts = 0;
        // Once the thread has its copy.
        std::vector<change> changes;
    };

    // The copy is taken between events, so that the window answers while
    // it is made: a slice of at most so many lines or code units a turn.
    static constexpr std::size_t slice_lines = 1 << 16;
    static constexpr qsizetype slice_units = qsizetype(1) << 22;

    // The length of the model's text, a line break counting as one.
    static std::size_t text_units(const Model& model)
    {
        std::size_t units = 0;
        for (const auto& line : model.lines())
            units += line.size() + 1;
        return units == 0 ? 0 : units - 1;
    }

    // Copies the next slice of the model's text as the widget shows it
    // (lines joined by '\n') and gives it to the thread, which is started
    // with the first; true when the whole text is copied.
    bool copy_slice(fill_job& job)
    {
        const auto& lines = model_->lines();
        // The slice's lines and size first: the piece is made at its size
        // once, not grown a line at a time.
        const std::size_t first = job.next_line;
        const std::size_t most = std::min(lines.size(), first + slice_lines);
        std::size_t last = first;
        qsizetype size = 0;
        for (; last < most && size < slice_units; ++last)
            size += (last > 0 ? 1 : 0) + static_cast<qsizetype>(lines[last].size());
        QString piece(size, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(piece.data());
        for (std::size_t line = first; line < last; ++line) {
            if (line > 0)
                *out++ = u'\n';
            out = copy_widget_units(lines[line].data(), lines[line].data() + lines[line].size(), out);
        }
        job.next_line = last;
        const bool all = last >= lines.size();
        {
            const std::lock_guard lock(job.state->mutex);
            job.state->pieces.push_back(std::move(piece));
            job.state->all_given = all;
        }
        job.state->given.notify_one();
        if (!job.thread.joinable()) {
            job.setting = document_setting::of(*edit_.document());
            start_thread(job);
        }
        return all;
    }

    // The model changed while its text was being copied, or changed by much
    // once the thread had its copy (applying the change would hold the
    // window): the copy starts again. False once the thread has its copy
    // and the change is small: it is applied to the filled document.
    bool copy_again(bool large)
    {
        if (!fill_->copying && !large)
            return false;
        // The thread has filled in part of the old text: it stops, and a new
        // one takes the new copy.
        stop_thread(*fill_);
        fill_->state = std::make_shared<fill_state>();
        fill_->next_line = 0;
        fill_->changes.clear();
        ++fill_->restarts;
        if (!fill_->copying) {
            fill_->copying = true;
            QMetaObject::invokeMethod(
                &edit_, [this] { copy_next_slice(); }, Qt::QueuedConnection);
        }
        return true;
    }

    void fill_in_background()
    {
        fill_ = std::make_unique<fill_job>();
        fill_->state = std::make_shared<fill_state>();
        // The editor waits, read-only, for its text; it takes no input
        // meanwhile, which the pointer shows.
        edit_.setReadOnly(true);
        edit_.viewport()->setCursor(Qt::BusyCursor);
        copy_next_slice();
        fill_started();
    }

    void copy_next_slice()
    {
        if (!fill_ || !fill_->copying)
            return;
        // A model that keeps changing gets its copy taken in one turn.
        const bool hurry = fill_->restarts >= 3;
        bool copied = copy_slice(*fill_);
        while (hurry && !copied)
            copied = copy_slice(*fill_);
        if (!copied) {
            // Dropped with the widget if it goes first.
            QMetaObject::invokeMethod(
                &edit_, [this] { copy_next_slice(); }, Qt::QueuedConnection);
            return;
        }
        fill_->copying = false;
    }

    void start_thread(fill_job& job)
    {
        // The widget outlives the thread: the mirror, a part of it, waits
        // for the thread when it goes.
        QThread* const ui_thread = edit_.thread();
        job.thread =
            std::thread([state = job.state, setting = job.setting, on_thread = prepare_, ui_thread, this]() mutable {
                auto* document = new QTextDocument;
                document->setUndoRedoEnabled(false);
                setting.apply_to(*document);
                {
                    // A piece at a time as the mirror gives them, so that a
                    // mirror that goes away meanwhile is not kept waiting for
                    // the whole text.
                    QTextCursor cursor(document);
                    cursor.beginEditBlock();
                    for (;;) {
                        QString piece;
                        {
                            std::unique_lock lock(state->mutex);
                            state->given.wait(
                                lock, [&] { return state->abandoned || !state->pieces.empty() || state->all_given; });
                            if (state->abandoned || state->pieces.empty())
                                break;
                            piece = std::move(state->pieces.front());
                            state->pieces.pop_front();
                        }
                        cursor.insertText(piece);
                    }
                    cursor.endEditBlock();
                }
                if (!state->abandoned && on_thread)
                    on_thread(*document);
                if (state->abandoned) {
                    delete document;
                    return;
                }
                document->moveToThread(ui_thread);
                {
                    const std::lock_guard lock(state->mutex);
                    if (state->abandoned) {
                        delete document;
                        return;
                    }
                    state->document = document;
                }
                // Dropped with the widget if it goes first.
                QMetaObject::invokeMethod(
                    &edit_, [this] { finish_fill(); }, Qt::QueuedConnection);
            });
    }

    // On the widget's thread, once the document is full.
    void finish_fill()
    {
        if (!fill_)
            return;
        if (fill_->copying)
            return;
        std::unique_ptr<fill_job> job = std::move(fill_);
        job->thread.join();
        QTextDocument* document = nullptr;
        {
            const std::lock_guard lock(job->state->mutex);
            document = std::exchange(job->state->document, nullptr);
        }
        if (!document)
            return;
        // As the widget's own document is set up now (a new font may have
        // come meanwhile).
        document_setting::of(*edit_.document()).apply_to(*document);
        {
            QTextCursor cursor(document);
            for (const change& c : job->changes) {
                cursor.setPosition(document_position(*document, c.where.start));
                if (c.kind != change::insert)
                    cursor.setPosition(document_position(*document, c.where.end), QTextCursor::KeepAnchor);
                if (c.kind == change::erase)
                    cursor.removeSelectedText();
                else
                    cursor.insertText(c.text);
            }
        }
        {
            const reentrancy_guard writing(mirroring_);
            hand_over_(document);
        }
        edit_.setReadOnly(false);
        edit_.viewport()->setCursor(Qt::IBeamCursor);
        show_selection();
        filled();
    }

    // The mirror goes away while the text is being filled: the thread stops
    // at its next piece and nothing is handed over.
    void abandon_fill()
    {
        if (!fill_)
            return;
        stop_thread(*fill_);
        fill_.reset();
    }

    // Stops the job's thread at its next piece (or while it waits for one)
    // and deletes what it filled.
    static void stop_thread(fill_job& job)
    {
        {
            const std::lock_guard lock(job.state->mutex);
            job.state->abandoned = true;
        }
        job.state->given.notify_one();
        if (job.thread.joinable())
            job.thread.join();
        const std::lock_guard lock(job.state->mutex);
        delete std::exchange(job.state->document, nullptr);
    }

    QTextEdit& edit_;
    Model* model_ = nullptr;
    SelectionModel* selection_ = nullptr;
    bool mirroring_ = false;
    bool suspended_ = false;
    hand_over hand_over_;
    prepare prepare_;
    std::unique_ptr<fill_job> fill_;
    std::unique_ptr<document_disposal> disposal_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
    boost::signals2::scoped_connection selection_connection_;
};

} // namespace tmvc::qt::native
