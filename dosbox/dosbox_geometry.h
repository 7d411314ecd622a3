// A DOSBox hard disk's size as its mount command takes it, "-size B,S,T,F": bytes a sector,
// sectors a cluster, clusters in all, clusters free. DOSBox keeps the sectors a cluster in
// 8 bits (256 becomes 0) and the other three fields in 16, and its DIR multiplies them in
// 32-bit signed arithmetic: a drive of more than 2 GB shows a wrong figure there. DOSBox
// does not count what is written on the drive: the free figure stays what was mounted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telkaro {

struct DosboxGeometry {
  std::int64_t bytes_per_sector = 512;
  std::int64_t sectors_per_cluster = 1;
  std::int64_t clusters = 0;
  std::int64_t free_clusters = 0;

  std::int64_t ClusterBytes() const { return bytes_per_sector * sectors_per_cluster; }
  std::int64_t SizeBytes() const { return ClusterBytes() * clusters; }
  std::int64_t FreeBytes() const { return ClusterBytes() * free_clusters; }
};

inline constexpr std::int64_t kDosboxMaxField = 65535;
inline constexpr std::int64_t kDosboxMaxSectorsPerCluster = 255;

// The geometry that shows a drive of `size` bytes with `free` bytes free: 512-byte sectors
// and the smallest cluster that counts the free space in at most 65535 clusters, so that
// the free figure is `free` to the sector below 32 MB and to the cluster above, never more.
// At most 64 sectors a cluster, which keeps the drive below 2 GB (the file services clamp
// their figures there too); the clusters in all are the size's, at most 65535, never fewer
// than the free ones nor 0.
DosboxGeometry DosboxGeometryFor(std::int64_t size, std::int64_t free);

// The value of -size: "512,1,4096,1000".
std::string DosboxSizeText(const DosboxGeometry& geometry);

// Reads a value of -size; false when it is not four numbers within DOSBox's fields (digits
// only; sectors a cluster up to 255, the others up to 65535).
bool ParseDosboxSize(std::string_view text, DosboxGeometry& geometry);

}  // namespace telkaro
