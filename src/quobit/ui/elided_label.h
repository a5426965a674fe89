#pragma once

#include <QLabel>
#include <QString>

namespace quobit::ui {

// A one-line label that shows its whole text when there is room and elides
// it to its width when there is not. It asks for the width of the whole text
// but can be made as narrow as the ellipsis, so a long text never widens the
// window that holds it.
//
// The text comes in three parts of which only the middle one is elided while
// the label is wide enough for the other two ("Loading document " + name +
// "..."); narrower than that, the whole text is elided.
class elided_label : public QLabel {
    Q_OBJECT

public:
    elided_label(const QString& before, const QString& elided, const QString& after, Qt::TextElideMode mode,
                 QWidget* parent = nullptr);
    ~elided_label() override;

    // The whole text; `text()` is what is shown.
    QString full_text() const { return before_ + elided_ + after_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void update_shown_text();
    QString shown_text(int width) const;

    QString before_;
    QString elided_;
    QString after_;
    Qt::TextElideMode mode_;
};

} // namespace quobit::ui
