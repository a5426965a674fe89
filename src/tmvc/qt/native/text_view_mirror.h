#pragma once

// The model -> widget half of a text view: the widget's document mirrors a
// text model and the widget's cursor mirrors its selection. Every change of
// the model, whoever makes it (typing, undo and redo, a direct edit by another
// component), is applied to the widget incrementally from the model's
// signals; every change of the selection moves the widget's cursor. The
// mirror only reads the model and the selection.

#include "tmvc/position.h"
#include "tmvc/qt/native/cursor_for_range.h"
#include "tmvc/qt/native/widget_text.h"
#include "tmvc/range.h"
#include "tmvc/reentrancy_guard.h"

#include <QString>
#include <QTextCursor>
#include <QTextEdit>

#include <boost/signals2/connection.hpp>

namespace tmvc::qt::native {

template <class Model, class SelectionModel>
class text_view_mirror {
public:
    explicit text_view_mirror(QTextEdit& edit) : edit_(edit) {}

    text_view_mirror(const text_view_mirror&) = delete;
    text_view_mirror& operator=(const text_view_mirror&) = delete;

    // Loads the model's text into the widget, shows the selection, and from
    // then on mirrors both.
    void attach(Model& model, SelectionModel& selection)
    {
        model_ = &model;
        selection_ = &selection;
        {
            const reentrancy_guard writing(mirroring_);
            edit_.setPlainText(QString());
            QTextCursor cursor(edit_.document());
            cursor.beginEditBlock();
            insert_model_text(cursor, model);
            cursor.endEditBlock();
        }
        inserted_connection_ = model.inserted.connect([this](const range& r) { on_inserted(r); });
        erased_connection_ = model.erased.connect([this](const range& r) { on_erased(r); });
        replaced_connection_ = model.replaced.connect([this](const range& r) { on_replaced(r); });
        selection_connection_ = selection.changed.connect([this] { on_selection_changed(); });
        show_selection();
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
        if (!selection_)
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
        const reentrancy_guard writing(mirroring_);
        QTextCursor cursor = cursor_for_range(&edit_, r.start, r.start);
        cursor.insertText(to_widget_text(model_->text_of_range(r)));
    }

    // `r` addresses the text before the erase, which the widget still holds.
    void on_erased(const range& r)
    {
        if (suspended_)
            return;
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

    QTextEdit& edit_;
    Model* model_ = nullptr;
    SelectionModel* selection_ = nullptr;
    bool mirroring_ = false;
    bool suspended_ = false;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;
    boost::signals2::scoped_connection selection_connection_;
};

} // namespace tmvc::qt::native
