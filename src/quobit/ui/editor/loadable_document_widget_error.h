#pragma once

#include <QWidget>

#include <string>

namespace quobit::ui {

// The page of a document whose load failed: the critical icon,
// "Failed to load document" and the error text, centred, the texts
// selectable so that the user can copy them.
class loadable_document_widget_error : public QWidget {
    Q_OBJECT

public:
    loadable_document_widget_error(const std::wstring& error, QWidget* parent);
    ~loadable_document_widget_error() override;
};

} // namespace quobit::ui
