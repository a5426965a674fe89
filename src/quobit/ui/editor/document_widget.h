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
    // False while the page is not ready to be shown (its editor still
    // filling in a large text); `became_ready` follows.
    virtual bool is_ready() const { return true; }

signals:
    void became_ready();

private:
    quobit::document* document_;
};

} // namespace quobit::ui
