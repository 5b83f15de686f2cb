// The show's timeline as the page reads it: from the module's cues and the scene list, like
// app::timelineOfModule, but reading the file with stdio (iostreams would add a sixth to the
// page's download).
#pragma once

#include <optional>
#include <string>

#include "app/timeline.h"

namespace app {

std::optional<Timeline> pageTimeline(const std::string& modulePath);

}  // namespace app
