// DOSBox's hard-disk geometry (see dosbox_geometry.h).
#include "dosbox/dosbox_geometry.h"

#include <algorithm>

namespace telkaro {

namespace {

constexpr std::int64_t kSector = 512;
constexpr std::int64_t kMostSectorsPerCluster = 64;  // 512 * 64 * 65535 < 2^31

}  // namespace

DosboxGeometry DosboxGeometryFor(std::int64_t size, std::int64_t free) {
  free = std::max<std::int64_t>(free, 0);
  size = std::max<std::int64_t>(size, 0);
  DosboxGeometry geometry;
  geometry.bytes_per_sector = kSector;
  const std::int64_t most_per_cluster = kSector * kDosboxMaxField;
  geometry.sectors_per_cluster = std::clamp<std::int64_t>(
      (free + most_per_cluster - 1) / most_per_cluster, 1, kMostSectorsPerCluster);
  const std::int64_t cluster = geometry.ClusterBytes();
  geometry.free_clusters = std::min(free / cluster, kDosboxMaxField);
  geometry.clusters = std::clamp(size / cluster, std::max<std::int64_t>(geometry.free_clusters, 1),
                                 kDosboxMaxField);
  return geometry;
}

std::string DosboxSizeText(const DosboxGeometry& geometry) {
  return std::to_string(geometry.bytes_per_sector) + "," +
         std::to_string(geometry.sectors_per_cluster) + "," + std::to_string(geometry.clusters) +
         "," + std::to_string(geometry.free_clusters);
}

bool ParseDosboxSize(std::string_view text, DosboxGeometry& geometry) {
  std::int64_t* const fields[4] = {&geometry.bytes_per_sector, &geometry.sectors_per_cluster,
                                   &geometry.clusters, &geometry.free_clusters};
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string_view digits = text.substr(start, end - start);
    if (digits.empty() || digits.size() > 5 || (i < 3) != (end < text.size())) return false;
    std::int64_t value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > (i == 1 ? kDosboxMaxSectorsPerCluster : kDosboxMaxField)) return false;
    *fields[i] = value;
    start = end + 1;
  }
  return true;
}

}  // namespace telkaro
