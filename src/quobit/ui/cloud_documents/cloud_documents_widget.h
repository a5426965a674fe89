#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <QWidget>

#include <set>
#include <vector>

class QAction;

namespace quobit {
class document_manager;
struct cloud_document_list_item;
} // namespace quobit

namespace quobit::ui {

class cloud_document_list_model;
class cloud_document_list_view;
class rename_document_dialog;

// The user's documents as a list with hover buttons and a context menu. Every
// command goes to the document manager; the list's current row and the
// manager's selected cloud document follow each other.
class cloud_documents_widget : public QWidget {
public:
    boost::signals2::signal<void()> new_document_requested;

    // The manager and the model (over the manager's document list) must
    // outlive the panel.
    cloud_documents_widget(document_manager& manager, cloud_document_list_model& model, bool show_header,
                           QWidget* parent);
    ~cloud_documents_widget() override;

    void on_rename_document_clicked(const cloud_document_list_item* item);
    void show_selected_cloud_document();

    cloud_document_list_view* get_view() const { return view_; }
    QAction* get_new_document_action() const { return new_document_action_; }
    QAction* get_upload_action() const { return upload_action_; }

private:
    document_manager& manager_;
    cloud_document_list_model& model_;
    cloud_document_list_view* view_;
    QAction* new_document_action_;
    QAction* upload_action_;
    boost::signals2::scoped_connection selection_connection_;
    // Rename dialogs still open; their windows are the panel's children.
    std::set<rename_document_dialog*> open_dialogs_;
    std::vector<boost::signals2::scoped_connection> view_connections_;
};

} // namespace quobit::ui
