// The engine as the game sees it: worlds, objects, components, events, routines, scenes,
// preferences and the clock. The sections live under platform/engine/; physics, input,
// rendering components, sound and widgets have headers of their own next to this one.
#pragma once

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/single_instance.h"
#include "platform/engine/system.h"
#include "platform/engine/world.h"
#include "platform/log.h"
