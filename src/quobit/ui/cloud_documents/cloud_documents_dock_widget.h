#pragma once

#include "quobit/ui/widgets/dock_widget.h"

#include <boost/signals2/connection.hpp>

namespace quobit {
class document_manager;
}

namespace quobit::ui {

class cloud_document_list_model;
class cloud_documents_widget;

// The "Documents" dock: the cloud documents panel, with its New Document and
// Upload Document actions in the title bar.
class cloud_documents_dock_widget : public dock_widget {
public:
    cloud_documents_dock_widget(document_manager& manager, cloud_document_list_model& model, QWidget* parent);
    ~cloud_documents_dock_widget() override;

    cloud_documents_widget* get_panel() const { return panel_; }

protected:
    void add_title_bar_actions(QToolBar* toolbar) override;

private:
    cloud_documents_widget* panel_;
    boost::signals2::scoped_connection new_document_connection_;
};

} // namespace quobit::ui
