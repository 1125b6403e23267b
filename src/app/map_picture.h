// The pictures of the maps the room panel shows: each map drawn from above, with no player in
// it, into a PNG (`mimicry --map N --map-picture --screenshot FILE`; scripts/make_map_pictures.sh
// writes all of them into content/UI/Maps/).
#pragma once

#include "app/app_options.h"

namespace mimicry {

// Draws the map `options.map` into `options.screenshot`; the process's exit code.
int DrawMapPicture(const AppOptions& options);

}  // namespace mimicry
