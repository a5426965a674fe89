#pragma once

#include <QKeySequenceEdit>

namespace quobit::ui {

// A key sequence editor that records one key combination: each combination
// ends the recording at once and replaces what was recorded before, so a
// shortcut never becomes a sequence of several chords. keySequenceChanged is
// emitted once per recorded combination.
class one_chord_key_sequence_edit : public QKeySequenceEdit {
public:
    explicit one_chord_key_sequence_edit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quobit::ui
