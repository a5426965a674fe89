#pragma once

#include "quobit/ui/editor/loadable_document_widget.h"

#include <boost/signals2/connection.hpp>

#include <QWidget>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QStackedWidget;

namespace quobit {
class document;
class multi_document_manager;
} // namespace quobit

namespace quobit::ui {

class document_tab_bar;

// The open documents of a multi-document manager as tabs above a stack of
// pages, one page per document, kept in step with the manager both ways.
// Tab i always shows the document at position i of the list widget's own
// order, which follows tab moves; the manager's order is never changed.
// The page of a document just added (opened by the user) takes the keyboard
// focus when it is first shown; closing the page that holds the focus gives
// it to the page of the document that the manager selects next. The page of
// a file that another tab may hold keeps the keys typed until the tab that
// keeps the file is known, and they go to that tab; where the user is asked
// which text stays, they go into the page asked about first, whose text the
// answer keeps or lets go.
class document_list_widget : public QWidget {
public:
    // Makes the page shown for a document; the list widget owns it.
    using page_factory = std::function<QWidget*(document*)>;

    document_list_widget(multi_document_manager& manager, page_factory create_page, QWidget* parent);
    ~document_list_widget() override;

    document_tab_bar* get_tab_bar() const { return tab_bar_; }
    QStackedWidget* get_stack() const { return stack_; }
    // The open documents in tab order.
    const std::vector<document*>& get_documents() const { return documents_; }
    QWidget* get_page(document* doc) const;

private:
    struct widget_entry {
        QWidget* widget = nullptr;
        boost::signals2::scoped_connection name_connection;
        boost::signals2::scoped_connection modified_connection;
    };

    void on_document_added(document* doc);
    void on_document_removed(document* doc);
    void on_holders_known(document* opened, document* kept);
    void on_choosing_text_to_keep(document* opened);
    void on_after_document_selected();
    void on_tab_current_changed(int index);
    void on_tab_moved(int from, int to);
    void on_tab_close_requested(int index);
    int position_of(const document* doc) const;

    multi_document_manager& manager_;
    page_factory create_page_;
    document_tab_bar* tab_bar_;
    QStackedWidget* stack_;
    std::vector<document*> documents_;
    std::map<document*, widget_entry> entries_;
    bool selecting_ = false;
    // The page of a removed document held the focus: the next selection
    // takes it.
    bool focus_next_selected_ = false;
    // The document added last, whose page takes the focus when it is
    // selected; cleared by any selection.
    document* focus_when_selected_ = nullptr;
    // The keys typed into a tab that gave way to another tab holding its
    // file, for that tab, which the manager selects next.
    std::pair<document*, loadable_document_widget::kept_inputs> keys_for_selected_;
    boost::signals2::scoped_connection added_connection_;
    boost::signals2::scoped_connection removed_connection_;
    boost::signals2::scoped_connection selected_connection_;
    boost::signals2::scoped_connection saving_connection_;
    boost::signals2::scoped_connection holders_connection_;
    boost::signals2::scoped_connection choosing_connection_;
};

} // namespace quobit::ui
