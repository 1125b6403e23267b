/*
 * Registers the component with the engine; its behaviour is inline in the header.
 */
#include "match/singleton.h"

namespace mimicry {
MIMICRY_REGISTER(Singleton);
}
