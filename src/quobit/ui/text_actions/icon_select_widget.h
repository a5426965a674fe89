#pragma once

#include "quobit/documents/text_action_icon.h"

#include <boost/signals2/signal.hpp>

#include <QToolBar>

#include <optional>

class QToolButton;

namespace quobit::ui {

// The chooser of a text action's icon: a preview, "Upload icon…" and "Clear
// icon". A file of at most 64 KiB is kept as it is, under its lower-case file
// suffix as the format; a larger one is decoded, scaled to fit 16 x 16 and kept
// as PNG. Failures show an "Icon Error" box and keep the previous icon.
class icon_select_widget : public QToolBar {
    Q_OBJECT
public:
    // Files up to this size are stored unconverted.
    static constexpr qint64 max_unconverted_size = 65536;

    explicit icon_select_widget(QWidget* parent);
    ~icon_select_widget() override;

    // The user uploaded or cleared an icon.
    boost::signals2::signal<void()> changed;

    const std::optional<quobit::text_action_icon>& get_icon() const noexcept { return icon_; }
    // Shows `icon` and clears the modified flag; emits nothing.
    void set_icon(std::optional<quobit::text_action_icon> icon);
    bool is_modified() const noexcept { return modified_; }

private:
    void upload();
    void use_file(const QString& path);
    void clear_icon();
    void refresh_preview();
    void fail(const QString& message);

    std::optional<quobit::text_action_icon> icon_;
    bool modified_ = false;
    QToolButton* preview_button_;
    QToolButton* upload_button_;
    QToolButton* clear_button_;
};

} // namespace quobit::ui
