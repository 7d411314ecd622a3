// Placeholder until the BBS data files are built; replaced by their real sources.
#include "bbsdata/bbs_data.h"

namespace telkaro {
void WriteBaseTables() {}
void WriteUserFile() {}
}  // namespace telkaro
