#pragma once

#include <boost/signals2/connection.hpp>

#include <QWidget>

#include <vector>

class QAction;
class QToolBar;

namespace quobit::ui {

class cloud_document_actions;
class text_actions_actions;

// One centred row of tool buttons for a layout that shows a single document:
// the cloud document commands, the document edit commands and the user's text
// actions (placed again at the end whenever they are rebuilt), above a 1-px
// line. The action sets are not owned and must outlive the strip.
class single_document_toolbar : public QWidget {
public:
    // `edit_actions` are the document edit commands in their order, separators
    // included.
    single_document_toolbar(cloud_document_actions& cloud_actions, const std::vector<QAction*>& edit_actions,
                            text_actions_actions& text_actions, QWidget* parent);
    ~single_document_toolbar() override;

    QToolBar* get_toolbar() const { return toolbar_; }

private:
    cloud_document_actions& cloud_actions_;
    text_actions_actions& text_actions_;
    QToolBar* toolbar_;
    boost::signals2::scoped_connection actions_changed_connection_;
};

} // namespace quobit::ui
