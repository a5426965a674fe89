#pragma once

#include "tmvc/modification.h"

#include <memory>
#include <vector>

namespace tmvc {

// Several edits undone and redone as one step, in the order they were made.
template <class Char>
class modification_group : public modification<Char> {
public:
    std::vector<std::unique_ptr<modification<Char>>> modifications;
};

} // namespace tmvc
