// What a DOS path names (see path_kind.h).
#include "command/path_kind.h"

#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"

namespace telkaro::tools {

PathKind KindOfPath(std::string_view path) {
  FindData found;
  const bool any = FindFirst(
      path,
      kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive | kFindNamesOnly,
      found);
  if (any) FindClose(found);
  ClearIoError();
  if (!any) return PathKind::kNothing;
  return (found.attributes & kAttrDirectory) != 0 ? PathKind::kDirectory : PathKind::kFile;
}

}  // namespace telkaro::tools
