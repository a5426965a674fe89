#pragma once

#include "quobit/ui/editor/document_widget.h"

#include <boost/signals2/connection.hpp>

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QVBoxLayout;

namespace quobit {
class loadable_document;
}

namespace quobit::ui {

// The page of a document that loads in the background: a spinner while the
// load runs, then the loaded document's own page, or an error page with the
// load error. It follows the document's signals as they come, and a document
// that has already finished (loaded or failed) before this page exists is
// shown in its final state at once. The loaded document's page is shown as
// soon as it is made: an editor shows a text of any size at once.
//
// The loaded page takes the keyboard focus, one turn after it is shown, only
// when this page is on screen (the current page of a visible stack) and the
// focus is in it (or nowhere in the window yet); from then on the loaded page
// stands for it in the focus.
//
// What the user does at this page before then is kept in one queue, in
// order: the keys typed, and the commands chosen for its document's text
// (File > Save and Ctrl+S save once the text is there, after the keys typed
// before them; the Edit commands). Every other shortcut (New, Open, Quit)
// acts at once: the window does not wait for a text that may never come.
// The queue is given to the loaded page when the loaded page stands for this
// one, a shortcut to the action that owns it there, and a command to the
// document of this page: also when another tab is shown by then, so that
// nothing the user did at the tab is lost for having looked elsewhere.
class loadable_document_widget : public document_widget {
    Q_OBJECT

public:
    // Makes the page of a loaded document (without parent), or null for a
    // document kind that has none.
    using widget_factory = std::function<QWidget*(quobit::document&)>;

    // One thing the user did at the page: a key pressed or released, or a
    // command chosen through `action` (`run` does it when it is given on, as
    // long as the action is there).
    struct kept_input {
        std::unique_ptr<QKeyEvent> key;
        QPointer<QAction> action;
        std::function<void()> run;
    };
    using kept_inputs = std::vector<kept_input>;

    // The document must outlive the page.
    loadable_document_widget(widget_factory create_document_widget, quobit::loadable_document& document,
                             QWidget* parent);
    ~loadable_document_widget() override;

    // The page shown now; null when the loaded document has no page.
    QWidget* content() const { return content_; }

    // While `holding` says so, the loaded page does not take the keyboard
    // from this one: the keys typed are kept on, until release_keys hands
    // them to it (or take_kept_keys takes them for another page).
    void hold_keys_while(std::function<bool()> holding);
    // Hands the keyboard and the kept keys to the loaded page on the next
    // turn of the event loop, or at once with `now`.
    void release_keys(bool now = false);
    // The keys and commands kept, in order; the page holds none after.
    kept_inputs take_kept_keys();
    // Gives `inputs` in order to `page`: a key to its focus widget, or to the
    // action of the window that owns it as a shortcut there; a command is
    // run. Given where the user typed (the focus is in the page), they stop
    // once the focus leaves it; given to a page behind another tab, they go
    // to its editor without moving the focus. Meanwhile the commands act on
    // the document of the page (kept_inputs_document), whichever is selected.
    static void send_keys(QWidget& page, const kept_inputs& inputs);
    // Keeps `run`, chosen through `action` for `document` (the one its tab
    // holds), in the queue of the page of that document while the page keeps
    // what is given to it, behind the keys typed before; false (it is to run
    // now) when no page does.
    static bool keep_command(const quobit::document& document, QAction& action, std::function<void()> run);
    // The document whose kept inputs are being given on now, or null: a
    // command that acts on the selected document acts on this one instead.
    static quobit::document* kept_inputs_document();

protected:
    // A key that reaches the page while it holds the keyboard for the
    // editor it stands for (typed right after the tab was opened, while the
    // document loads) is kept, and given to that editor in order when it
    // takes the keyboard.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Whether what reaches the page now is kept for the loaded page.
    bool keeping() const;
    void keep_key(QKeyEvent& event);
    void show_content(QWidget* widget);
    void on_document_loaded(quobit::document* document);
    // Shows the loaded document's page in place of the spinner.
    void show_loaded(QWidget* page);
    // The loaded page stands for this one in the focus from now on, and
    // takes the keyboard if this page holds it, and the kept keys either way.
    void hand_over_keyboard();
    void on_load_failed(const std::wstring& error);
    // Whether the window's focus widget is this page or inside it, or the
    // window has none.
    bool holds_focus() const;

    widget_factory create_document_widget_;
    quobit::loadable_document* loadable_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    // content_ is the loaded document's page.
    bool loaded_ = false;
    // The load failed: nothing is kept any more.
    bool failed_ = false;
    std::function<bool()> holding_keys_;
    // The keys and actions kept for the loaded page, in order.
    kept_inputs kept_keys_;
    boost::signals2::scoped_connection loaded_connection_;
    boost::signals2::scoped_connection load_failed_connection_;
};

} // namespace quobit::ui
