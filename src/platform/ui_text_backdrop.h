// A plate behind a text: next to a Text, the window draws a rounded rectangle just around the
// text's lines (not its whole box), so a message stays readable over a busy scene and the names
// behind it. Main thread only, like every widget.
#pragma once

#include "platform/graphics.h"
#include "platform/ui.h"

namespace mimicry {

class TextBackdrop : public Component {
    MIMICRY_COMPONENT(TextBackdrop)
public:
    Color color{0.09f, 0.11f, 0.18f, 0.6f};
};

}  // namespace mimicry
