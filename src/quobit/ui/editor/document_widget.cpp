/*
 * Hands the parent to Qt and keeps the document by address, unowned.
 */
#include "quobit/ui/editor/document_widget.h"

namespace quobit::ui {

document_widget::document_widget(quobit::document& document, QWidget* parent) : QWidget(parent), document_(&document) {}

document_widget::~document_widget() = default;

} // namespace quobit::ui
