#pragma once

#include <QWidget>

namespace quobit {
class document;
}

namespace quobit::ui {

// The page shown for one open document; it only remembers which document.
// The document outlives the page.
class document_widget : public QWidget {
    Q_OBJECT

public:
    document_widget(quobit::document& document, QWidget* parent);
    ~document_widget() override;

    quobit::document& document() const { return *document_; }

private:
    quobit::document* document_;
};

} // namespace quobit::ui
