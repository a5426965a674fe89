#pragma once

#include <boost/signals2/connection.hpp>

#include <vector>

class QAction;

namespace quobit {
class document_manager;
}

namespace quobit::ui {

// The cloud-document commands as actions: New Document, Upload Document, a
// separator, then Download, Rename and Delete of the manager's selected cloud
// document, enabled only while one is selected. Owns its actions.
class cloud_document_actions {
public:
    explicit cloud_document_actions(document_manager& manager);
    ~cloud_document_actions();

    cloud_document_actions(const cloud_document_actions&) = delete;
    cloud_document_actions& operator=(const cloud_document_actions&) = delete;

    const std::vector<QAction*>& get_actions() const { return actions_; }

private:
    void update_enabled();

    document_manager& manager_;
    std::vector<QAction*> actions_;
    QAction* download_action_ = nullptr;
    QAction* rename_action_ = nullptr;
    QAction* delete_action_ = nullptr;
    boost::signals2::scoped_connection selection_connection_;
};

} // namespace quobit::ui
