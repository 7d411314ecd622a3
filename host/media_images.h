// The media of a drive map that are image files (media_image.h). A CD image is read in
// place by the file services; a diskette image (at most 2.88 MB) is unpacked once, with
// mtools, into a private folder of this run, which then stands for the medium for the
// installer and every child program alike (same names, sizes, dates and bytes). The
// folders are removed when the run ends, however it ends: a watcher process removes them
// when this one is gone, should it die without removing them itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/drive_mapping.h"

namespace telkaro {

// Looks at every member of every drive: a folder stays, a CD image stays (checked to
// open), a diskette image is replaced by the private folder it was unpacked into, and a
// drive with an image is write-protected. False with a message naming the image and its
// drive when a member is no image that can be read; nothing is left behind then.
bool PrepareImageMedia(std::vector<DriveMapping>& drives, const std::string& source,
                       std::string& error);

// Unpacks the diskette image `image` into the empty folder `folder` (mcopy on a private
// copy of the image, bounded in time); "" or what is wrong with the image. Refused: what
// mtools cannot read (a FAT chain that loops or leaves the image), files that together
// hold more bytes than the image, names that are no DOS names.
std::string UnpackDisketteImage(const std::filesystem::path& image,
                                const std::filesystem::path& folder);

// From now on, after each wait of the program, a diskette image in a drive whose file on the
// host was replaced or changed since it was unpacked is unpacked again, and the drive gets
// the new folder (as a diskette swapped while the prompt waits). One that cannot be used
// then reads as an empty diskette and is named on standard error once the terminal is
// restored.
void WatchUnpackedMedia();

// Removes the private folders of this run (the end of the run; safe to call again).
void RemoveUnpackedMedia();

}  // namespace telkaro
