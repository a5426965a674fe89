#pragma once

#include <QWidget>

#include <string>

namespace quobit::ui {

// The page of a document that is still loading: a spinner and
// "Loading document <name>...", centred, a third of the way down. The
// heading is elided in the middle to the page's width, so a long name never
// widens the window; the name is in its tool tip.
class loadable_document_widget_placeholder : public QWidget {
    Q_OBJECT

public:
    loadable_document_widget_placeholder(const std::wstring& name, QWidget* parent);
    ~loadable_document_widget_placeholder() override;
};

} // namespace quobit::ui
