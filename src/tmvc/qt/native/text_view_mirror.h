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
// to build: the mirror hands the widget a copy of the text, the thread fills
// a new document from it, and once it is full the changes that the model saw
// meanwhile are applied to it and the caller puts it into the widget. Until
// then the widget shows an empty document and `filling()` is true.

#include "tmvc/position.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/widget_text.h"
#include "tmvc/range.h"
#include "tmvc/reentrancy_guard.h"

#include <QMetaObject>
#include <QFont>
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
#include <cstddef>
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
    // A text of more code units than this goes in on a thread of its own.
    static constexpr std::size_t background_fill_units = std::size_t(1) << 18;

    // A filled document for the widget; the callee puts it in and owns it.
    using hand_over = std::function<void(QTextDocument* document)>;

    explicit text_view_mirror(QTextEdit& edit) : edit_(edit) {}

    ~text_view_mirror() { abandon_fill(); }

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
        if (done && text_units(model) > background_fill_units) {
            fill_in_background(std::move(done), std::move(on_thread));
            return;
        }
        QTextCursor cursor(edit_.document());
        cursor.beginEditBlock();
        insert_model_text(cursor, model);
        cursor.endEditBlock();
        show_selection();
    }

    // True while a large text is being filled into a document of its own:
    // the widget shows none of it yet.
    bool filling() const { return static_cast<bool>(fill_); }
    // A text filled in the background has been handed over and its
    // selection shown.
    boost::signals2::signal<void()> filled;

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
        if (fill_) {
            fill_->changes.push_back({change::insert, r, to_widget_text(model_->text_of_range(r))});
            return;
        }
        const reentrancy_guard writing(mirroring_);
        QTextCursor cursor = cursor_for_range(&edit_, r.start, r.start);
        cursor.insertText(to_widget_text(model_->text_of_range(r)));
    }

    // `r` addresses the text before the erase, which the widget still holds.
    void on_erased(const range& r)
    {
        if (suspended_)
            return;
        if (fill_) {
            fill_->changes.push_back({change::erase, r, {}});
            return;
        }
        const reentrancy_guard writing(mirroring_);
        QTextCursor cursor = cursor_for_range(&edit_, r.start, r.end);
        cursor.removeSelectedText();
    }

    // Characters replaced in place; the widget's cursor stays where it was
    // until the selection moves it.
    void on_replaced(const range& r)
    {
        if (suspended_)
            return;
        if (fill_) {
            fill_->changes.push_back({change::replace, r, to_widget_text(model_->text_of_range(r))});
            return;
        }
        const reentrancy_guard writing(mirroring_);
        const QTextCursor current = edit_.textCursor();
        const position anchor = anchor_of(current);
        const position caret = caret_of(current);
        QTextCursor cursor = cursor_for_range(&edit_, r.start, r.end);
        cursor.insertText(to_widget_text(model_->text_of_range(r)));
        edit_.setTextCursor(cursor_for_range(&edit_, anchor, caret));
    }

    // Because the selection follows the model's late signals, the widget
    // already holds the changed text here.
    void on_selection_changed()
    {
        if (!suspended_)
            show_selection();
    }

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
        std::atomic<bool> abandoned{false};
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
            if (!same_option(document.defaultTextOption(), option))
                document.setDefaultTextOption(option);
            if (document.documentMargin() != margin)
                document.setDocumentMargin(margin);
            if (document.pageSize() != page)
                document.setPageSize(page);
        }

        static bool same_option(const QTextOption& a, const QTextOption& b)
        {
            return a.wrapMode() == b.wrapMode() && a.alignment() == b.alignment() && a.flags() == b.flags()
                && a.tabStopDistance() == b.tabStopDistance() && a.tabs() == b.tabs()
                && a.textDirection() == b.textDirection() && a.useDesignMetrics() == b.useDesignMetrics();
        }
    };

    // What the mirror keeps while the text is being filled.
    struct fill_job {
        std::shared_ptr<fill_state> state;
        std::thread thread;
        hand_over done;
        document_setting setting;
        std::vector<change> changes;
    };

    // The length of the model's text, a line break counting as one.
    static std::size_t text_units(const Model& model)
    {
        std::size_t units = 0;
        for (const auto& line : model.lines())
            units += line.size() + 1;
        return units == 0 ? 0 : units - 1;
    }

    // The model's text as the widget shows it, lines joined by '\n'.
    static QString widget_copy(const Model& model)
    {
        QString text(static_cast<qsizetype>(text_units(model)), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        bool first = true;
        for (const auto& line : model.lines()) {
            if (!first)
                *out++ = u'\n';
            first = false;
            out = std::transform(line.begin(), line.end(), out, [](auto unit) { return widget_unit(unit); });
        }
        return text;
    }

    void fill_in_background(hand_over done, prepare on_thread)
    {
        auto job = std::make_unique<fill_job>();
        job->state = std::make_shared<fill_state>();
        job->done = std::move(done);
        // The editor waits, read-only, for its text.
        edit_.setReadOnly(true);
        // The widget outlives the thread: the mirror, a part of it, waits
        // for the thread when it goes.
        QThread* const ui_thread = edit_.thread();
        job->setting = document_setting::of(*edit_.document());
        job->thread = std::thread([state = job->state, text = widget_copy(*model_), setting = job->setting,
                                   on_thread = std::move(on_thread), ui_thread, this]() mutable {
            auto* document = new QTextDocument;
            document->setUndoRedoEnabled(false);
            setting.apply_to(*document);
            {
                // In pieces, so that a mirror that goes away meanwhile is
                // not kept waiting for the whole text.
                constexpr qsizetype piece = qsizetype(1) << 20;
                QTextCursor cursor(document);
                cursor.beginEditBlock();
                for (qsizetype at = 0; at < text.size() && !state->abandoned; at += piece)
                    cursor.insertText(QStringView(text).mid(at, piece).toString());
                cursor.endEditBlock();
            }
            text = QString();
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
            QMetaObject::invokeMethod(&edit_, [this] { finish_fill(); }, Qt::QueuedConnection);
        });
        fill_ = std::move(job);
    }

    // On the widget's thread, once the document is full.
    void finish_fill()
    {
        if (!fill_)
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
            job->done(document);
        }
        edit_.setReadOnly(false);
        show_selection();
        filled();
    }

    // The mirror goes away while the text is being filled: the thread stops
    // at its next piece and nothing is handed over.
    void abandon_fill()
    {
        if (!fill_)
            return;
        fill_->state->abandoned = true;
        fill_->thread.join();
        const std::lock_guard lock(fill_->state->mutex);
        delete std::exchange(fill_->state->document, nullptr);
        fill_.reset();
    }

    QTextEdit& edit_;
    Model* model_ = nullptr;
    SelectionModel* selection_ = nullptr;
    bool mirroring_ = false;
    bool suspended_ = false;
    std::unique_ptr<fill_job> fill_;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
    boost::signals2::scoped_connection selection_connection_;
};

} // namespace tmvc::qt::native
