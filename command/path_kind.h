// What a DOS path names, as the host tools ask before they act on it.
#pragma once

#include <string_view>

namespace telkaro::tools {

enum class PathKind { kNothing, kFile, kDirectory };

// What `path` names (a names-only lookup: the host is asked for no size or time). Leaves
// no error pending.
PathKind KindOfPath(std::string_view path);

}  // namespace telkaro::tools
