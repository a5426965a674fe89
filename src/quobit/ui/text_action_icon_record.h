#pragma once

// The widget layer uses the text action's own icon record.
#include "quobit/documents/text_action_icon.h"
