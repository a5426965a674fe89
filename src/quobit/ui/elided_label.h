#pragma once

#include <QLabel>
#include <QString>

namespace quobit::ui {

// A one-line label that shows its whole text when there is room and elides
// it to its width when there is not. It asks for the width of the whole text
// but can be made as narrow as the ellipsis, so a long text never widens the
// window that holds it.
class elided_label : public QLabel {
    Q_OBJECT

public:
    elided_label(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);
    ~elided_label() override;

    // The whole text; `text()` is what is shown.
    const QString& full_text() const { return full_text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void update_shown_text();

    QString full_text_;
    Qt::TextElideMode mode_;
};

} // namespace quobit::ui
