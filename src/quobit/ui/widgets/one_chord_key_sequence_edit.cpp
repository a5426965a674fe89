#include "quobit/ui/widgets/one_chord_key_sequence_edit.h"

#include <QSignalBlocker>

namespace quobit::ui {

one_chord_key_sequence_edit::one_chord_key_sequence_edit(QWidget* parent) : QKeySequenceEdit(parent) {}

void one_chord_key_sequence_edit::keyPressEvent(QKeyEvent* event)
{
    const QKeySequence before = keySequence();
    {
        // The base reports when its recording ends, which is now our part.
        const QSignalBlocker blocker(this);
        QKeySequenceEdit::keyPressEvent(event);
    }
    const QKeySequence recorded = keySequence();
    // A lone modifier records nothing.
    if (recorded.isEmpty() || recorded == before)
        return;
    const QKeySequence chord(recorded[recorded.count() - 1]);
    {
        const QSignalBlocker blocker(this);
        setKeySequence(QKeySequence());
    }
    // Setting a sequence ends the recording; the next key starts a new one.
    setKeySequence(chord);
}

} // namespace quobit::ui
